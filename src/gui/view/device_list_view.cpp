#include "view/device_list_view.h"

#include "app/document.h"
#include "app/text.h"
#include "commands/device_actions.h"
#include "commands/operator.h"
#include "commands/udp_command_host.h"
#include "dialogs/discovery/add_device_dialog.h"
#include "dialogs/discovery/broadcast_search_dialog.h"
#include "dialogs/discovery/ip_search_dialog.h"
#include "dialogs/discovery/mac_search_dialog.h"
#include "dialogs/maintenance/remind_window.h"
#include "dialogs/options_dialog.h"
#include "platform/adapters.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

#include <unordered_set>

namespace nw::gui {

// Posts the workers' events to the window thread's event loop.
class DeviceListView::Sink : public PipelineSink {
public:
    explicit Sink(DeviceListView* view) : view_(view) {}
    void post_datagram(int slot, int length) override {
        QMetaObject::invokeMethod(
            view_,
            [view = view_, slot, length] {
                view->worker_event();
                view->discovery_->on_datagram_ready(slot, length);
            },
            Qt::QueuedConnection);
    }
    void post_tick() override {
        QMetaObject::invokeMethod(
            view_,
            [view = view_] {
                view->worker_event();
                view->discovery_->on_tick();
            },
            Qt::QueuedConnection);
    }

private:
    DeviceListView* view_;
};

namespace {
bool g_autostart = true;
// Column widths as parts of the screen width, in hundredths.
constexpr int kColumnPercent[DeviceListModel::ColumnCount] = {4, 6, 14, 13, 15, 15, 6, 58};
// Header columns 2..7 sort by these keys; 0 and 1 do not sort.
constexpr int kColumnKey[DeviceListModel::ColumnCount] = {0, 0, SORT_MODEL, SORT_IP, SORT_MAC,
                                                          SORT_HOST_NAME, SORT_KERNEL, SORT_AP};
} // namespace

DeviceListView::DeviceListView(Document& document, Operator& op, QWidget* parent)
    : QTableView(parent), document_(document), op_(op) {
    setObjectName(QStringLiteral("deviceList"));
    const int order = load_order_from_small(document_.store());
    discovery_settings_.ascending = order != 0;
    sync_settings();
    sink_ = std::make_unique<Sink>(this);
    model_ = std::make_unique<DeviceListModel>(document_.table());
    model_->set_ascending(discovery_settings_.ascending);
    discovery_ = std::make_unique<DiscoveryService>(document_.table(), discovery_settings_, *this, *sink_);
    setModel(model_.get());
    connect(model_.get(), &DeviceListModel::row_count_changed, this, [this](int count) {
        Q_EMIT device_count_changed(count);
    });

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setMouseTracking(true);
    horizontalHeader()->setStretchLastSection(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { sort_by_column(column); });
    viewport()->installEventFilter(this);
    horizontalHeader()->installEventFilter(this);
    setAcceptDrops(true);

    QFont list_font(QStringLiteral("System"));
    list_font.setWeight(QFont::Normal);
    list_font.setPixelSize(std::max(11, logicalDpiY() / 9));
    setFont(list_font);

    tip_ = new DeviceTip(this);
    apply_column_widths();
}

DeviceListView::~DeviceListView() {
    stop_discovery();
    save_order_from_small(document_.store(), model_->ascending() ? 1 : 0);
}

void DeviceListView::sync_settings() {
    const AppSettings& s = document_.settings();
    discovery_settings_.search_seconds = s.search_seconds;
    discovery_settings_.broadcast = s.broadcast;
    discovery_settings_.nic_selection = s.nic_selection;
    discovery_settings_.nic_bind_ip = s.nic_bind_ip;
}

void DeviceListView::apply_column_widths() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int width = screen ? screen->geometry().width() : 1024;
    for (int c = 0; c < DeviceListModel::ColumnCount; ++c)
        setColumnWidth(c, kColumnPercent[c] * (width - 1) / 100);
}

bool DeviceListView::start_discovery() {
    if (started_) return true;
    started_ = true;
    if (!discovery_->start()) {
        op_.message("Unable to create a File Mapping Object for Constructing a Ring!!", MessageKind::error);
        return false;
    }
    return true;
}

void DeviceListView::stop_discovery() {
    if (discovery_) discovery_->stop();
}

void DeviceListView::set_autostart(bool on) { g_autostart = on; }

void DeviceListView::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    if (!started_ && g_autostart) start_discovery();
}

void DeviceListView::worker_event() {
    if (worker_event_seen_) return;
    worker_event_seen_ = true;
    Q_EMIT first_worker_event();
}

int DeviceListView::focused_selected_row() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel()->isRowSelected(current.row(), {})) return -1;
    return current.row();
}

std::vector<int> DeviceListView::selected_rows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void DeviceListView::on_record_changed(DeviceTable&, bool) {
    bool refreshed = false;
    if (document_.table().current_row(model_->ascending(), refreshed) >= 0 && !refreshed) {
        hide_tip();
        hot_row_ = -1;
    }
    model_->record_changed();
}

void DeviceListView::on_aging(DeviceTable& table, bool ascending) {
    int row;
    while ((row = table.remove_next_doomed(ascending)) >= 0) {
        if (row == hot_row_) {
            hide_tip();
            hot_row_ = -1;
        }
        model_->partners_after_removal();
    }
}

void DeviceListView::on_kept_restored() { model_->restore_markers(); }

void DeviceListView::on_reset_ack(Ipv4 device) { show_reset_ack(device, window()); }

void DeviceListView::pause() {
    if (pause_depth_++ > 0) return;
    hide_tip();
    show_tips_saved_ = document_.settings().show_tips;
    document_.settings().show_tips = 0;
    discovery_->pause_discovery();
}

void DeviceListView::resume() {
    if (pause_depth_ == 0 || --pause_depth_ > 0) return;
    if (show_tips_saved_ >= 0) document_.settings().show_tips = show_tips_saved_;
    show_tips_saved_ = -1;
    discovery_->resume_discovery();
}

void DeviceListView::clear_rows_for_search(int search_type) {
    document_.table().clear_for_search(search_type);
    document_.settings().search_type = search_type;
    Q_EMIT device_count_changed(0);
}

void DeviceListView::broadcast_search() {
    pause();
    BroadcastSearchDialog dialog(document_.store(), document_.settings().broadcast, op_, this);
    if (dialog.exec() == QDialog::Accepted) {
        document_.settings().broadcast = dialog.address();
        sync_settings();
        clear_rows_for_search(1);
        discovery_->ensure_endpoint();
        discovery_->send_requests();
    }
    resume();
}

void DeviceListView::search_by_ip() {
    pause();
    IpSearchDialog dialog(document_.store(), op_, this);
    if (dialog.exec() == QDialog::Accepted) {
        SearchCriteria& c = document_.criteria();
        c.singles = dialog.singles();
        c.ranges = dialog.ranges();
        c.range_rate = dialog.rate();
        clear_rows_for_search(2);
        discovery_->ensure_endpoint();
        if (c.ranges.empty()) {
            discovery_->send_requests();
        } else {
            // A sweep can take minutes at a low rate: it runs off the window thread behind a
            // progress dialog, so the window keeps painting, replies are listed as they come and
            // Cancel ends it.
            op_.run_blocking("Searching devices by IP addresses...", [this](const std::atomic<bool>& cancel) {
                discovery_->send_requests(&cancel, [this](std::uint64_t sent, std::uint64_t total) {
                    op_.progress(static_cast<int>(total ? sent * 100 / total : 100), {});
                });
            });
            discovery_->mark_sweep_done();
        }
    }
    // Periodic cycles resume afterwards.
    resume();
}

void DeviceListView::search_by_mac() {
    pause();
    MacSearchDialog dialog(document_.store(), document_.criteria(), op_, this);
    if (dialog.exec() == QDialog::Accepted) {
        SearchCriteria& c = document_.criteria();
        c.macs = dialog.macs();
        c.mac_range = dialog.mac_range();
        c.mac_from = dialog.from();
        c.mac_to = dialog.to();
        clear_rows_for_search(3);
        discovery_->ensure_endpoint();
        discovery_->send_requests();
    }
    resume();
}

bool DeviceListView::can_rescan() const {
    return document_.table().kept_count() == 0;
}

void DeviceListView::rescan() {
    if (!can_rescan()) return;
    hide_tip();
    discovery_->rescan();
    Q_EMIT device_count_changed(document_.table().count());
}

void DeviceListView::add_device() {
    pause();
    AddDeviceDialog dialog(op_, this);
    int row = -1;
    if (dialog.exec() == QDialog::Accepted)
        row = discovery_->add_manual_device(dialog.ip(), dialog.netmask(), dialog.gateway(), ss(dialog.model()));
    resume();
    if (row >= 0) {
        selectionModel()->clearSelection();
        setCurrentIndex(model_->index(row, 0));
        selectRow(row);
        login(true);
    }
}

void DeviceListView::options() {
    AppSettings& s = document_.settings();
    OptionsValues before{s.search_seconds, s.show_tips != 0, document_.criteria().terminal_only, s.nic_selection};
    const bool tips = s.show_tips != 0;
    hide_tip();
    s.show_tips = 0;
    discovery_->pipeline().pause_receiving();
    OptionsDialog dialog(before, list_adapter_addresses(), this);
    if (dialog.exec() != QDialog::Accepted) {
        s.show_tips = tips ? 1 : 0;
        discovery_->pipeline().resume_receiving();
        return;
    }
    const OptionsValues after = dialog.values();
    s.search_seconds = after.search_seconds;
    s.show_tips = after.show_tips ? 1 : 0;
    s.nic_selection = after.nic_index;
    if (after.nic_index > 0 && after.nic_index <= static_cast<int>(dialog.entries().size()))
        s.nic_bind_ip = dialog.entries()[static_cast<std::size_t>(after.nic_index - 1)].address.substr(0, 15);
    sync_settings();
    if (discovery_->endpoint() != nullptr && after.nic_index != before.nic_index) discovery_->replace_endpoint();
    discovery_->restart_search_period();
    discovery_->pipeline().resume_receiving();
    if (after.terminal_only != before.terminal_only) {
        document_.criteria().terminal_only = after.terminal_only;
        s.terminal_only = after.terminal_only ? 1 : 0;
        rescan();
    }
}

void DeviceListView::refresh_with_selection(const std::function<void()>& change) {
    pause();
    const DeviceRecord* focused = nullptr;
    if (const int row = focused_selected_row(); row >= 0) focused = model_->record(row);
    std::unordered_set<const DeviceRecord*> selected;
    for (int row : selected_rows()) selected.insert(model_->record(row));
    change();
    model_->refresh_all();
    QItemSelection selection;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const DeviceRecord* r = model_->record(row);
        if (selected.count(r)) selection.select(model_->index(row, 0), model_->index(row, DeviceListModel::ColumnCount - 1));
        if (r == focused) selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    resume();
}

void DeviceListView::sort_by(int key) {
    if (key == document_.table().sort_key()) return;
    refresh_with_selection([&] { document_.table().set_sort_key(key); });
}

void DeviceListView::sort_by_column(int column) {
    if (column < 0 || column >= DeviceListModel::ColumnCount || kColumnKey[column] == 0) return;
    refresh_with_selection([&] {
        // The table keeps its storage ascending; the direction is the view's.
        const bool ascending = !model_->ascending();
        discovery_settings_.ascending = ascending;
        document_.table().set_sort_key(kColumnKey[column]);
        model_->set_ascending(ascending);
    });
}

QString DeviceListView::legend_text() {
    const QStringList lines = {
        QCoreApplication::translate("nw", "'!': for duplicated IP address"),
        QCoreApplication::translate("nw", "'?': for duplicated MAC address"),
        QCoreApplication::translate("nw", "'+': for login already"),
        QCoreApplication::translate("nw", "'<': for device being located"),
        QCoreApplication::translate("nw", "'@': DHCP mode is enabled"),
    };
    return lines.join(QLatin1Char(';'));
}

QString DeviceListView::row_tip_text(int row) const {
    const DeviceRecord* r = model_->record(row);
    if (r == nullptr) return {};
    const QString yes = QCoreApplication::translate("nw", "Yes");
    const QString no = QCoreApplication::translate("nw", "No");
    return QStringLiteral("%1   %2;%3  %4;%5  %6")
        .arg(qs(bounded_text(r->model, sizeof r->model)), qs(format_ipv4(r->ip)),
             QCoreApplication::translate("nw", "IP Collide:"), r->dup_ip ? yes : no,
             QCoreApplication::translate("nw", "Login:"), r->logged_in ? yes : no);
}

void DeviceListView::hide_tip() {
    if (tip_) tip_->hide_tip();
}

void DeviceListView::update_tip(const QPoint& global_pos, QWidget* source) {
    if (document_.settings().show_tips == 0) {
        hide_tip();
        hot_row_ = -1;
        return;
    }
    const QPoint in_view = mapFromGlobal(global_pos);
    const QPoint in_viewport = viewport()->mapFromGlobal(global_pos);
    const bool over_header = source == horizontalHeader();
    const int row = over_header ? -1 : rowAt(in_viewport.y());
    const bool moved = global_pos != last_cursor_;
    last_cursor_ = global_pos;
    if (row < 0) {
        hot_row_ = -1;
        const int column = horizontalHeader()->logicalIndexAt(horizontalHeader()->mapFromGlobal(global_pos));
        if (!over_header || column != DeviceListModel::ColCaution) {
            hide_tip();
            return;
        }
        const QString legend = legend_text();
        if (tip_->text() == legend) {
            if (!moved) return;
        } else {
            hide_tip();
            tip_->set_text(legend);
        }
    } else if (row == hot_row_) {
        if (!moved) return;
    } else {
        hot_row_ = row;
        hide_tip();
        tip_->set_text(row_tip_text(row));
    }
    const QSize size = tip_->tip_size();
    QPoint at = in_view + QPoint(16, 16);
    if (at.x() + size.width() > width()) at.setX(in_view.x() - size.width());
    if (at.y() + size.height() > height()) at.setY(in_view.y() - size.height());
    tip_->request_show(at);
}

bool DeviceListView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove && (watched == viewport() || watched == horizontalHeader())) {
        if (hasFocus()) update_tip(static_cast<QMouseEvent*>(event)->globalPosition().toPoint(),
                                   static_cast<QWidget*>(watched));
        else hide_tip();
    } else if (event->type() == QEvent::Leave && watched == viewport()) {
        hide_tip();
        hot_row_ = -1;
    }
    return QTableView::eventFilter(watched, event);
}

void DeviceListView::focusOutEvent(QFocusEvent* event) {
    hide_tip();
    QTableView::focusOutEvent(event);
}

void DeviceListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        drag_armed_ = true;
        press_pos_ = event->position().toPoint();
    }
    QTableView::mousePressEvent(event);
}

void DeviceListView::mouseReleaseEvent(QMouseEvent* event) {
    drag_armed_ = false;
    QTableView::mouseReleaseEvent(event);
}

void DeviceListView::mouseMoveEvent(QMouseEvent* event) {
    if (drag_armed_ && (event->buttons() & Qt::LeftButton) && event->position().toPoint() != press_pos_ &&
        (event->position().toPoint() - press_pos_).manhattanLength() >= QApplication::startDragDistance() &&
        focused_selected_row() >= 0) {
        drag_armed_ = false;
        hide_tip();
        QModelIndexList rows;
        for (int row : selected_rows()) rows << model_->index(row, 0);
        auto* drag = new QDrag(this);
        drag->setMimeData(model_->mimeData(rows));
        drag->exec(Qt::CopyAction);
        return;
    }
    QTableView::mouseMoveEvent(event);
}

namespace {

bool takes(const QMimeData* data) {
    return data && (data->hasFormat(QString::fromLatin1(Document::drag_format())) || data->hasUrls());
}

} // namespace

void DeviceListView::dragEnterEvent(QDragEnterEvent* event) {
    if (takes(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void DeviceListView::dragMoveEvent(QDragMoveEvent* event) {
    if (takes(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void DeviceListView::dropEvent(QDropEvent* event) {
    event->ignore();
}

void DeviceListView::mouseDoubleClickEvent(QMouseEvent* event) {
    hide_tip();
    QTableView::mouseDoubleClickEvent(event);
    const int row = focused_selected_row();
    if (row < 0) return;
    const DeviceRecord* r = model_->record(row);
    if (r && r->logged_in) logout();
    else login();
}

int DeviceListView::row_of(const DeviceRecord* record) const {
    for (int row = 0; row < model_->rowCount(); ++row)
        if (model_->record(row) == record) return row;
    return -1;
}

DeviceSelection DeviceListView::selection() {
    DeviceSelection s;
    for (int row : selected_rows()) s.selected.push_back(document_.table().get_item(row, model_->ascending()));
    if (const int row = focused_selected_row(); row >= 0) s.first = document_.table().get_item(row, model_->ascending());
    return s;
}

void DeviceListView::set_row_marker(const DeviceRecord& record, std::string_view m, bool on) {
    const int row = row_of(&record);
    if (row < 0) return;
    if (on) model_->add_marker(row, m);
    else model_->remove_marker(row, m);
}

// The list as the one-datagram commands see it: the selection when the command starts, the view's
// own pausing (tips included), markers by record.
class DeviceListView::CommandHost : public DiscoveryCommandHost {
public:
    explicit CommandHost(DeviceListView& view) : DiscoveryCommandHost(*view.discovery_), view_(view) {
        const DeviceSelection s = view.selection();
        select(s.first, s.selected);
    }
    void set_marker(DeviceRecord& r, std::string_view m, bool on) override { view_.set_row_marker(r, m, on); }
    void hide_tip() override { view_.hide_tip(); }
    void pause(bool ticks) override {
        view_.pause();
        if (ticks) service_.pipeline().pause_ticks();
        ticks_ = ticks;
    }
    void resume_receiving() override { service_.pipeline().resume_receiving(); }
    void resume() override {
        if (ticks_) service_.pipeline().resume_ticks();
        ticks_ = false;
        view_.resume();
    }

private:
    DeviceListView& view_;
    bool ticks_ = false;
};

void DeviceListView::network_settings() {
    CommandHost host(*this);
    nw::network_settings(host, op_, address_probe_);
    Q_EMIT commands_changed();
}

void DeviceListView::locate() {
    CommandHost host(*this);
    toggle_locate(host);
    Q_EMIT commands_changed();
}

void DeviceListView::reboot() {
    CommandHost host(*this);
    nw::reboot(host, op_);
    Q_EMIT commands_changed();
}

void DeviceListView::erase() {
    CommandHost host(*this);
    nw::erase(host, op_);
    Q_EMIT commands_changed();
}

SecurityContext DeviceListView::security_context() {
    SecurityContext c(op_);
    c.profile = &document_.store();
    c.search_type = document_.criteria().search_type;
    c.catalog = ModelCatalog::find_default();
    c.set_marker = [this](DeviceRecord& r, std::string_view m, bool on) { set_row_marker(r, m, on); };
    return c;
}

// The security commands: discovery waits while they run, and every path resumes it.
void DeviceListView::run_security(bool (*allowed)(const DeviceSelection&),
                                  void (*command)(const DeviceSelection&, SecurityContext&), bool after_manual_add) {
    hide_tip();
    const DeviceSelection s = selection();
    if (!allowed(s)) return;
    pause();
    SecurityContext c = security_context();
    c.after_manual_add = after_manual_add;
    command(s, c);
    resume();
    Q_EMIT commands_changed();
}

void DeviceListView::login(bool after_manual_add) { run_security(can_login, nw::login, after_manual_add); }
void DeviceListView::logout() { run_security(can_logout, nw::logout); }
void DeviceListView::change_password() { run_security(can_change_password, nw::change_password); }

} // namespace nw::gui
