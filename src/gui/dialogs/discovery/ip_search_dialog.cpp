/*
 * Edits a remembered list of IP entries, each a single address or a '~' range, together with a
 * unicast packet rate; the selected rows form the search to run. Entries and their selected flags
 * come from load_ip_dialog_entries and go back through save_ip_dialog_entries on accept. Rows are
 * edited in place. add_item and entry_edited share editing_guard_, so changes made by the code
 * itself do not re-enter checking through itemChanged. Each item keeps its last accepted text
 * under kOldTextRole, and a refused edit restores that text. accept checks the rate and the
 * selection, then splits the selected entries into singles_ and ranges_ for the caller.
 */
#include "dialogs/discovery/ip_search_dialog.h"

#include "settings/app_settings.h"
#include "common/text.h"
#include "commands/operator.h"
#include "discovery/search.h"
#include "platform/profile_store.h"

#include "common/dialog_buttons.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace nw::gui {

namespace {
// The item role that holds the last valid text, so that a refused edit can be undone.
constexpr int kOldTextRole = Qt::UserRole + 1;
} // namespace

IpSearchDialog::IpSearchDialog(ProfileStore& store, Operator& op, QWidget* parent)
    : QDialog(parent), store_(store), op_(op) {
    setWindowTitle(tr("Search Devices by IP Addresses"));
    setObjectName(QStringLiteral("ipSearchDialog"));

    list_ = new QListWidget(this);
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    new_ = new QPushButton(tr("&New"), this);
    delete_ = new QPushButton(tr("&Delete"), this);
    rate_edit_ = new QLineEdit(this);
    rate_edit_->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    auto* note = new QLabel(tr("Note : To specify a range of IP addresses, please use  '~' as a delimiter, ex. "
                               "10.0.50.1~10.0.50.100."),
                            this);
    note->setWordWrap(true);
    QDialogButtonBox* buttons = dialog_buttons(this);

    auto* side = new QVBoxLayout;
    side->addWidget(new_);
    side->addWidget(delete_);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(list_, 1);
    top->addLayout(side);
    auto* rate_row = new QHBoxLayout;
    rate_row->addWidget(new QLabel(tr("No. of Unicast-packets/second:"), this));
    rate_row->addWidget(rate_edit_);
    rate_row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(note);
    layout->addLayout(rate_row);
    layout->addWidget(buttons);
    resize(420, 360);

    const auto entries = load_ip_dialog_entries(store_);
    stored_count_ = static_cast<int>(entries.size());
    // Each stored entry comes back with its saved selected flag, so the last active search is
    // preselected.
    for (const auto& e : entries) add_item(qs(e.text))->setSelected(e.active);
    rate_edit_->setText(QString::number(load_ip_dialog_rate(store_)));
    delete_->setEnabled(!list_->selectedItems().isEmpty());

    connect(new_, &QPushButton::clicked, this, [this] {
        // Only selected entries are searched: a new entry is meant to be, so it starts selected.
        QListWidgetItem* item = add_item(QStringLiteral("0.0.0.0"));
        // NoUpdate makes the new row current without changing which other rows are selected.
        list_->setCurrentItem(item, QItemSelectionModel::NoUpdate);
        item->setSelected(true);
        // Opens the editor at once. The committed text reaches entry_edited through itemChanged.
        list_->editItem(item);
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        qDeleteAll(list_->selectedItems());
        delete_->setEnabled(!list_->selectedItems().isEmpty());
    });
    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this] { delete_->setEnabled(!list_->selectedItems().isEmpty()); });
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { entry_edited(item); });
}

QListWidgetItem* IpSearchDialog::add_item(const QString& text) {
    editing_guard_ = true;
    auto* item = new QListWidgetItem(text, list_);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setData(kOldTextRole, text);
    editing_guard_ = false;
    return item;
}

// An edited entry: spaces removed; a single address or a range with its lower bound strictly below
// the upper; anything else is refused and the old text comes back.
void IpSearchDialog::entry_edited(QListWidgetItem* item) {
    // Re-entry caused by the setText and setData calls below also lands here and is ignored.
    if (editing_guard_) return;
    editing_guard_ = true;
    QString text = item->text();
    text.remove(QLatin1Char(' '));
    if (parse_ip_entry(ss(text))) {
        item->setText(text);
        item->setData(kOldTextRole, text);
        item->setSelected(true); // what was just typed is what the operator means to search
        editing_guard_ = false;
        return;
    }
    // A refused edit restores the last accepted text. For a fresh New row, that is the
    // placeholder.
    item->setText(item->data(kOldTextRole).toString());
    editing_guard_ = false;
    op_.message("The IP Address is invalid.", MessageKind::warning);
}

void IpSearchDialog::accept() {
    bool numeric = false;
    // The text is trimmed, then parsed as a base-10 integer. An empty text or "12a" leaves numeric
    // false.
    const int rate = rate_edit_->text().trimmed().toInt(&numeric);
    if (!numeric) {
        op_.message("Enter an integer.", MessageKind::warning);
        rate_edit_->setFocus();
        return;
    }
    // Both bounds are inclusive.
    if (rate < kMinRangeRate || rate > kMaxRangeRate) {
        op_.message({"Enter an integer between %d and %d.", {"10", "1000"}}, MessageKind::warning);
        rate_edit_->setFocus();
        return;
    }
    // rate_ is set before the selection check, so a refusal below still leaves the new rate in
    // rate_.
    rate_ = rate;
    // Entries and none selected would search nothing and look like an empty network.
    if (list_->count() > 0 && list_->selectedItems().isEmpty()) {
        op_.message("You didn't select any IP address in the list. Only the selected entries are searched: please "
                    "select them.",
                    MessageKind::warning);
        list_->setFocus();
        return;
    }

    // Every row is saved with its selected flag. Only selected rows that parse go into singles_ or
    // ranges_, so a selected row that fails to parse is saved but not searched.
    std::vector<IpDialogEntry> entries;
    singles_.clear();
    ranges_.clear();
    for (int i = 0; i < list_->count(); ++i) {
        const QListWidgetItem* item = list_->item(i);
        entries.push_back({ss(item->text()), item->isSelected()});
        if (!item->isSelected()) continue;
        if (const auto entry = parse_ip_entry(ss(item->text()))) {
            if (entry->range) ranges_.emplace_back(entry->from, entry->to);
            else singles_.push_back(entry->from);
        }
    }
    // Saving happens before the span warning, which only informs and never blocks accepting.
    save_ip_dialog_entries(store_, entries, rate_, stored_count_);

    // ranges_span gets criteria that hold only the ranges. Above 1000 the operator is warned, and
    // the dialog still accepts.
    SearchCriteria span;
    span.ranges = ranges_;
    if (ranges_span(span) > 1000)
        op_.message("Issuing transmission of a range of unicast packets might  involve some security detection!",
                    MessageKind::warning);
    QDialog::accept();
}

} // namespace nw::gui
