/*
 * Builds a MAC address filter in one of two modes, chosen by a checkbox. The first mode uses a
 * remembered list under SEARCHBYMACDLG, whose selected rows are the filter. The second uses a
 * From/To range typed into two rows of six MacByteEdit boxes. update_enabled turns on the group
 * for the active mode and turns off the other. The constructor fills the list from the store,
 * preselects the entries found in the current criteria's macs, and fills the boxes from the
 * current range. accept saves the list and collects the selected MACs. In range mode it then
 * checks that From is not above To before it publishes from_ and to_.
 */
#include "dialogs/discovery/mac_search_dialog.h"

#include "common/text.h"
#include "commands/operator.h"
#include "platform/profile_store.h"

#include <QCheckBox>
#include "common/dialog_buttons.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace nw::gui {

namespace {

constexpr const char* kSection = "SEARCHBYMACDLG";

// Only ASCII 0-9, a-f and A-F count as digits here.
bool is_hex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

bool two_hex_digits(const QString& t) { return t.size() == 2 && is_hex(t[0]) && is_hex(t[1]); }

// Two lower-case hex digits with a leading zero, so 10 gives "0a".
QString byte_text(std::uint8_t b) { return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')); }

} // namespace

MacByteEdit::MacByteEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(2);
    setAlignment(Qt::AlignCenter);
    setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("WWW")) + 8);
    // textEdited fires only for user edits, not for setText, so the upper-casing in text_edited
    // does not loop.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { text_edited(t); });
}

void MacByteEdit::keyPressEvent(QKeyEvent* event) {
    const QString t = event->text();
    // Printable characters other than hexadecimal digits are swallowed; keys without text and
    // control characters (editing, moving, Tab) pass.
    if (t.size() == 1 && t[0].isPrint() && !is_hex(t[0])) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void MacByteEdit::text_edited(const QString& t) {
    // With no character or one character typed, nothing happens yet.
    if (t.size() < 2) return;
    if (!two_hex_digits(t)) {
        selectAll(); // a pair that is not two digits is selected for retyping
        return;
    }
    setText(t.toUpper());
    // The sixth box has no next_ and keeps the focus.
    if (next_) next_->setFocus(Qt::TabFocusReason);
}

void MacByteEdit::focusOutEvent(QFocusEvent* event) {
    // A single digit such as "a" is replaced by "00", not padded.
    if (!two_hex_digits(text())) setText(QStringLiteral("00"));
    QLineEdit::focusOutEvent(event);
}

MacSearchDialog::MacSearchDialog(ProfileStore& store, const SearchCriteria& current, Operator& op, QWidget* parent)
    : QDialog(parent), store_(store), op_(op), range_(current.mac_range), from_(current.mac_from),
      to_(current.mac_to) {
    setWindowTitle(tr("Filter Devices by MAC Addresses"));
    setObjectName(QStringLiteral("macSearchDialog"));

    list_group_ = new QGroupBox(tr("Select a MAC address to be filtered"), this);
    list_ = new QListWidget(list_group_);
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    new_ = new QPushButton(tr("&New"), list_group_);
    delete_ = new QPushButton(tr("&Delete"), list_group_);
    auto* list_buttons = new QVBoxLayout;
    list_buttons->addWidget(new_);
    list_buttons->addWidget(delete_);
    list_buttons->addStretch();
    auto* list_layout = new QHBoxLayout(list_group_);
    list_layout->addWidget(list_, 1);
    list_layout->addLayout(list_buttons);

    range_check_ = new QCheckBox(tr("Filter devices in the range of MAC address"), this);
    range_group_ = new QGroupBox(tr("MAC address range"), this);
    auto* grid = new QGridLayout(range_group_);
    grid->addWidget(new QLabel(tr("From:"), range_group_), 0, 0);
    grid->addWidget(new QLabel(tr("To:"), range_group_), 1, 0);
    // The boxes sit in odd columns 1 to 11 and the colons in even columns 2 to 10. Column 12
    // stretches, which keeps the rows packed to the left.
    for (int i = 0; i < 6; ++i) {
        from_boxes_[i] = new MacByteEdit(range_group_);
        to_boxes_[i] = new MacByteEdit(range_group_);
        from_boxes_[i]->setObjectName(QStringLiteral("from%1").arg(i));
        to_boxes_[i]->setObjectName(QStringLiteral("to%1").arg(i));
        from_boxes_[i]->setText(byte_text(from_[i]));
        to_boxes_[i]->setText(byte_text(to_[i]));
        grid->addWidget(from_boxes_[i], 0, 1 + 2 * i);
        grid->addWidget(to_boxes_[i], 1, 1 + 2 * i);
        if (i < 5) {
            grid->addWidget(new QLabel(QStringLiteral(":"), range_group_), 0, 2 + 2 * i);
            grid->addWidget(new QLabel(QStringLiteral(":"), range_group_), 1, 2 + 2 * i);
        }
    }
    // Chaining lets a completed pair jump to the next box. The sixth box of each row has no next
    // box.
    for (int i = 0; i < 5; ++i) {
        from_boxes_[i]->set_next(from_boxes_[i + 1]);
        to_boxes_[i]->set_next(to_boxes_[i + 1]);
    }
    grid->setColumnStretch(12, 1);

    QDialogButtonBox* buttons = dialog_buttons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_group_, 1);
    layout->addWidget(range_check_);
    layout->addWidget(range_group_);
    layout->addWidget(buttons);
    resize(440, 400);

    stored_count_ = store_.get_int(kSection, "MACCOUNTS", 0);
    // At most 10000 entries are read, whatever MACCOUNTS says.
    for (int n = 1; n <= stored_count_ && n <= 10000; ++n) {
        const QString text = qs(store_.get_string(kSection, "MACADDRESS_" + std::to_string(n), "00:00:00:00:00:00"));
        QListWidgetItem* item = add_item(text);
        const auto mac = parse_mac(ss(text));
        // An entry that does not parse stays listed but is never preselected.
        if (mac && std::find(current.macs.begin(), current.macs.end(), *mac) != current.macs.end())
            item->setSelected(true);
    }
    range_check_->setChecked(range_);
    // The toggled connection is only made below, so the first enabled state is set here.
    update_enabled();

    connect(range_check_, &QCheckBox::toggled, this, [this] { update_enabled(); });
    connect(new_, &QPushButton::clicked, this, [this] {
        QListWidgetItem* item = add_item(QStringLiteral("00:00:00:00:00:00"));
        list_->setCurrentItem(item, QItemSelectionModel::NoUpdate);
        // The new row starts unselected. It joins the filter only if the operator selects it.
        list_->editItem(item);
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        qDeleteAll(list_->selectedItems());
        update_enabled();
    });
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { update_enabled(); });
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { entry_edited(item); });
}

QListWidgetItem* MacSearchDialog::add_item(const QString& text) {
    // Setting the flags can emit itemChanged. The guard keeps entry_edited from checking the
    // placeholder.
    editing_guard_ = true;
    auto* item = new QListWidgetItem(text, list_);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    editing_guard_ = false;
    return item;
}

void MacSearchDialog::update_enabled() {
    const bool range = range_check_->isChecked();
    range_group_->setEnabled(range);
    list_group_->setEnabled(!range);
    // In range mode Delete is off, whatever the selection.
    delete_->setEnabled(!range && !list_->selectedItems().isEmpty());
}

// An entry is kept when it reads as six two-digit hexadecimal bytes that format back to the same
// text (case aside); it is then stored upper case. Otherwise editing starts again on it.
void MacSearchDialog::entry_edited(QListWidgetItem* item) {
    if (editing_guard_) return;
    const QString text = item->text();
    const auto mac = parse_mac(ss(text));
    // The text is parsed and formatted back, and the result must equal the typed text apart from
    // case. A spelling that parses but formats differently is refused.
    if (mac && qs(format_mac_always(*mac)).compare(text, Qt::CaseInsensitive) == 0) {
        editing_guard_ = true;
        // setText emits itemChanged again. The guard stops entry_edited from re-entering.
        item->setText(text.toUpper());
        editing_guard_ = false;
        return;
    }
    op_.message("The MAC Address is invalid.", MessageKind::warning);
    // The refused text stays in the item. The zero-delay timer reopens the editor after the
    // current edit has finished.
    QTimer::singleShot(0, list_, [list = list_, item] { list->editItem(item); });
}

void MacSearchDialog::accept() {
    const int count = list_->count();
    const ProfileStore::Batch batch(store_); // one write of the file
    store_.write_int(kSection, "MACCOUNTS", count);
    macs_.clear();
    for (int i = 0; i < count; ++i) {
        const QListWidgetItem* item = list_->item(i);
        store_.write_string(kSection, "MACADDRESS_" + std::to_string(i + 1), ss(item->text()));
        if (item->isSelected())
            if (const auto mac = parse_mac(ss(item->text()))) macs_.push_back(*mac);
    }
    for (int n = count + 1; n <= stored_count_; ++n) store_.delete_key(kSection, "MACADDRESS_" + std::to_string(n));
    // Updated so that, if the range check refuses and OK is pressed again, only keys beyond the
    // latest count are deleted.
    stored_count_ = count;

    range_ = range_check_->isChecked();
    // Only a warning: accept goes on with an empty macs_.
    if (!range_ && macs_.empty())
        op_.message("You didn't select any MAC address in the 'Select MAC addresses' area. \n"
                    "Please don't forget to choose them in the next time.",
                    MessageKind::warning);

    // Pads each box to two characters, so "5" becomes "05" and an empty box becomes "00".
    for (auto* box : from_boxes_)
        if (box->text().size() < 2) box->setText(box->text().rightJustified(2, QLatin1Char('0')));
    for (auto* box : to_boxes_)
        if (box->text().size() < 2) box->setText(box->text().rightJustified(2, QLatin1Char('0')));

    MacAddress from{}, to{};
    for (int i = 0; i < 6; ++i) {
        // Text that is not hex gives 0 from toUInt.
        from[i] = static_cast<std::uint8_t>(from_boxes_[i]->text().toUInt(nullptr, 16));
        to[i] = static_cast<std::uint8_t>(to_boxes_[i]->text().toUInt(nullptr, 16));
    }
    if (range_) {
        // Bytes are compared from the first one, and the first byte that differs decides. From
        // ..:05:ff with To ..:06:00 passes at the fifth byte, while From 01:.. with To 00:.. fails
        // at the first. Equal addresses pass.
        for (int i = 0; i < 6; ++i) {
            if (from[i] == to[i]) continue;
            if (from[i] > to[i]) {
                op_.message("The 'From' MAC address is above 'To' MAC address .", MessageKind::warning);
                from_boxes_[i]->selectAll();
                from_boxes_[i]->setFocus();
                return;
            }
            break;
        }
    }
    // from_ and to_ are stored even when range mode is off.
    from_ = from;
    to_ = to;
    QDialog::accept();
}

} // namespace nw::gui
