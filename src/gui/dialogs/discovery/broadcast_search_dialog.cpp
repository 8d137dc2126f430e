/*
 * Lets the operator pick one broadcast address to search, either typed into an address edit or
 * taken from a list remembered in the profile store under the BROADCASTDLG section. The
 * constructor loads the stored count and each numbered entry, and selects the entry that matches
 * the current address. Making a row current copies its text into the edit. Add appends the edit's
 * address to the list, and Delete removes the selected rows. accept checks the edit, records its
 * address as the result, and rewrites the whole list to the store in one batch.
 */
#include "dialogs/discovery/broadcast_search_dialog.h"

#include "common/text.h"
#include "commands/operator.h"
#include "platform/profile_store.h"

#include "common/dialog_buttons.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace nw::gui {

namespace {
constexpr const char* kSection = "BROADCASTDLG";

// Keys are numbered from 1, so n = 3 gives "BADDRESS_3". accept writes them in list order.
std::string address_key(int n) { return "BADDRESS_" + std::to_string(n); }
} // namespace

BroadcastSearchDialog::BroadcastSearchDialog(ProfileStore& store, Ipv4 current, Operator& op, QWidget* parent)
    : QDialog(parent), store_(store), op_(op), address_(current) {
    setWindowTitle(tr("Broadcast Search"));
    setObjectName(QStringLiteral("broadcastSearchDialog"));

    edit_ = new IpAddressEdit(this);
    edit_->set_address(current);
    list_ = new QTreeWidget(this);
    list_->setColumnCount(1);
    list_->setHeaderLabels({tr("Broadcast Address")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSortingEnabled(true);
    list_->sortByColumn(0, Qt::AscendingOrder);
    add_ = new QPushButton(tr("&Add"), this);
    delete_ = new QPushButton(tr("&Delete"), this);
    QDialogButtonBox* buttons = dialog_buttons(this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Input one to broadcast:"), this), 0, 0);
    grid->addWidget(edit_, 0, 1);
    grid->addWidget(add_, 0, 2);
    grid->addWidget(new QLabel(tr("Select one to broadcast:"), this), 1, 0, 1, 3);
    grid->addWidget(list_, 2, 0, 2, 2);
    grid->addWidget(delete_, 2, 2, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    // Kept in stored_count_ so that accept can delete keys beyond the new count. The loop below
    // reads at most 10000 entries, whatever the stored value says.
    stored_count_ = store_.get_int(kSection, "SUMADDRESS", 0);
    const QString current_text = qs(format_ipv4(current));
    for (int n = 1; n <= stored_count_ && n <= 10000; ++n) {
        auto* item = new QTreeWidgetItem(list_, {qs(store_.get_string(kSection, address_key(n), "0.0.0.0"))});
        if (item->text(0) == current_text) item->setSelected(true);
    }
    // Delete starts enabled only when the current address matched a stored entry that got
    // selected.
    delete_->setEnabled(!list_->selectedItems().isEmpty());

    connect(add_, &QPushButton::clicked, this, [this] { add_entry(); });
    connect(delete_, &QPushButton::clicked, this, [this] { delete_selected(); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this,
            [this] { delete_->setEnabled(!list_->selectedItems().isEmpty()); });
    // Moving the current row copies its text into the edit, so the chosen row becomes what accept
    // checks and returns.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) edit_->setText(item->text(0));
    });
}

void BroadcastSearchDialog::add_entry() {
    const auto ip = edit_->address();
    if (!ip) {
        op_.message("The IP Address is invalid.", MessageKind::warning);
        return;
    }
    new QTreeWidgetItem(list_, {qs(format_ipv4(*ip))});
}

void BroadcastSearchDialog::delete_selected() {
    qDeleteAll(list_->selectedItems());
    delete_->setEnabled(!list_->selectedItems().isEmpty());
}

void BroadcastSearchDialog::accept() {
    const auto ip = edit_->address();
    if (!ip) {
        op_.message("The IP Address is invalid.", MessageKind::warning);
        edit_->setFocus();
        return;
    }
    // The result comes from the edit, not from the list selection. The list is only stored.
    address_ = *ip;
    const int count = list_->topLevelItemCount();
    const ProfileStore::Batch batch(store_); // one write of the file
    store_.write_int(kSection, "SUMADDRESS", count);
    for (int i = 0; i < count; ++i) store_.write_string(kSection, address_key(i + 1), ss(list_->topLevelItem(i)->text(0)));
    // For example, with 5 stored and 3 now listed, keys 4 and 5 are removed so no stale entries
    // stay behind.
    for (int n = count + 1; n <= stored_count_; ++n) store_.delete_key(kSection, address_key(n));
    QDialog::accept();
}

} // namespace nw::gui
