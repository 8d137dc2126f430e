/*
 * Holds the program's working state and bridges discovery to the window thread. The constructor
 * builds the members in dependency order: store, passwords, settings, sort and direction, list
 * model, sink, and last the discovery service, which holds references to the table, the discovery
 * settings, this object as observer and the sink. Worker threads reach the document only through
 * Sink, which queues each event onto the document's thread. There the document emits
 * first_worker_event before handing the event to discovery. The DiscoveryObserver callbacks turn
 * table changes into model updates and signals.
 */
#include "app/document.h"

#include "commands/operator.h"

namespace nw::gui {

// Posts the workers' events to the window thread's event loop.
class Document::Sink : public PipelineSink {
public:
    explicit Sink(Document* document) : document_(document) {}
    // Qt::QueuedConnection with the document as context runs the lambda on the document's thread,
    // never on the worker's. worker_event runs before the datagram is handled, so
    // first_worker_event comes before any row change the datagram causes.
    void post_datagram(int slot, int length) override {
        QMetaObject::invokeMethod(
            document_,
            [d = document_, slot, length] {
                d->worker_event();
                d->discovery_->on_datagram_ready(slot, length);
            },
            Qt::QueuedConnection);
    }
    // Same queued hop as post_datagram, for the periodic tick of discovery.
    void post_tick() override {
        QMetaObject::invokeMethod(
            document_,
            [d = document_] {
                d->worker_event();
                d->discovery_->on_tick();
            },
            Qt::QueuedConnection);
    }

private:
    Document* document_;
};

// A null store falls back to a default-constructed ProfileStore. Order matters here: discovery_ is
// made last because it keeps references to table_, discovery_settings_, *this and *sink_, so all
// of them must exist first.
Document::Document(std::unique_ptr<ProfileStore> store, Operator* op)
    : store_(store ? std::move(store) : std::make_unique<ProfileStore>()) {
    // The callback captures this, so the destructor clears it before the document goes away.
    store_->on_failure([this](const std::string& reason) { report_store_failure(reason); });
    passwords_ = std::make_unique<LoginPasswords>(store_.get());
    load_settings(*store_, settings_, table_.criteria(), [op](const char* warning) {
        if (op) op->message(warning, MessageKind::warning);
    });
    table_.set_sort_key(settings_.sort_type);
    // Any nonzero stored value means ascending.
    discovery_settings_.ascending = load_order_from_small(*store_) != 0;
    // model_ is still null here, so sync_discovery_settings keeps the direction just loaded
    // instead of reading it from the model.
    sync_discovery_settings();
    model_ = std::make_unique<DeviceListModel>(table_);
    model_->set_ascending(discovery_settings_.ascending);
    connect(model_.get(), &DeviceListModel::row_count_changed, this, &Document::device_count_changed);
    sink_ = std::make_unique<Sink>(this);
    discovery_ = std::make_unique<DiscoveryService>(table_, discovery_settings_, *this, *sink_);
}

// Stops the workers before saving. save does nothing if closeEvent already saved.
Document::~Document() {
    stop_discovery();
    save();
    store_->on_failure(nullptr);
}

void Document::report_store_failure(const std::string& reason) {
    // Only the first failure in a session is signalled; later ones are dropped.
    if (store_failure_told_) return;
    store_failure_told_ = true;
    Q_EMIT store_failed(QString::fromStdString(reason));
}

void Document::save() {
    // The saved_ guard makes the second call a no-op, since both the main window's closeEvent and
    // this destructor call save.
    if (saved_) return;
    saved_ = true;
    save_order_from_small(*store_, model_->ascending() ? 1 : 0);
    settings_.sort_type = table_.sort_key();
    settings_.search_type = table_.criteria().search_type;
    settings_.terminal_only = table_.criteria().terminal_only ? 1 : 0;
    save_settings(*store_, settings_, table_.criteria());
}

void Document::sync_discovery_settings() {
    discovery_settings_.search_seconds = settings_.search_seconds;
    discovery_settings_.broadcast = settings_.broadcast;
    discovery_settings_.nic_selection = settings_.nic_selection;
    discovery_settings_.nic_bind_ip = settings_.nic_bind_ip;
    // The model's direction wins once the model exists, because set_ascending updates both places.
    if (model_) discovery_settings_.ascending = model_->ascending();
}

bool Document::start_discovery() {
    // started_ is set before the outcome is known, so any later call returns true without calling
    // start again.
    if (started_) return true;
    started_ = true;
    return discovery_->start();
}

void Document::stop_discovery() {
    if (discovery_) discovery_->stop();
}

void Document::set_ascending(bool ascending) {
    discovery_settings_.ascending = ascending;
    model_->set_ascending(ascending);
}

void Document::clear_rows_for_search(SearchType type) {
    table_.clear_for_search(type);
    settings_.search_type = type;
    // The rows of that search type are gone, so the count is announced as 0 without asking the
    // model.
    Q_EMIT device_count_changed(0);
}

void Document::worker_event() {
    if (worker_event_seen_) return;
    worker_event_seen_ = true;
    Q_EMIT first_worker_event();
}

// current_row reports through refreshed whether the current row was already refreshed.
// row_refreshed is emitted only when a current row exists (index >= 0) and refreshed came back
// false.
void Document::on_record_changed(DeviceTable&, bool) {
    bool refreshed = false;
    if (table_.current_row(model_->ascending(), refreshed) >= 0 && !refreshed) Q_EMIT row_refreshed();
    model_->record_changed();
}

void Document::on_aging(DeviceTable& table, bool ascending) {
    int row;
    // remove_next_doomed returns one row at a time and a negative value when none are left. Each
    // removal is signalled and the model re-links its partners before the next row is removed.
    while ((row = table.remove_next_doomed(ascending)) >= 0) {
        Q_EMIT row_removed(row);
        model_->partners_after_removal();
    }
}

void Document::on_kept_restored() {
    model_->restore_markers();
    Q_EMIT kept_restored();
}

void Document::on_reset_ack(Ipv4 device) { Q_EMIT reset_acknowledged(device); }

} // namespace nw::gui
