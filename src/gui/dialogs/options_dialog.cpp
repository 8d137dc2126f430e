/*
 * The Options dialog edits a copy of OptionsValues: the automatic search period, the tip and
 * terminal-only flags, and the network adapter, listed after a first DEFAULT entry. The seconds
 * field is held to kMinSeconds when the field is left and at OK. Typing into the adapter list
 * falls back to index 0. accept writes the widgets back into values_, which the caller reads
 * through values().
 */
#include "dialogs/options_dialog.h"

#include "common/text.h"

#include <QCheckBox>
#include <QComboBox>
#include "common/dialog_buttons.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace nw::gui {

namespace {
constexpr int kMinSeconds = 5;

// Leading decimal digits; empty or non-numeric text counts as 0.
int leading_number(const QString& text) {
    // Digits are read until the first non-digit, and reading stops once the value passes 1000000,
    // so the value stays within int: "12s" gives 12, "abc" and "" give 0, and "99999999" gives
    // 9999999.
    long long value = 0;
    for (QChar c : text) {
        if (!c.isDigit()) break;
        value = value * 10 + c.digitValue();
        if (value > 1000000) break;
    }
    return static_cast<int>(value);
}
} // namespace

OptionsDialog::OptionsDialog(const OptionsValues& values, std::vector<NicEntry> entries, QWidget* parent)
    : QDialog(parent), values_(values), entries_(std::move(entries)) {
    setWindowTitle(tr("Options"));
    setObjectName(QStringLiteral("optionsDialog"));

    search_check_ = new QCheckBox(tr("Search devices every"), this);
    seconds_edit_ = new QLineEdit(this);
    seconds_edit_->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    tips_check_ = new QCheckBox(tr("Show device tip"), this);
    terminal_check_ = new QCheckBox(tr("Show Terminal Server devices only"), this);
    terminal_check_->setVisible(false); // its value passes through unchanged
    nic_combo_ = new QComboBox(this);
    nic_combo_->setEditable(true);
    nic_combo_->setInsertPolicy(QComboBox::NoInsert);
    nic_combo_->setMinimumContentsLength(36);

    auto* search_row = new QHBoxLayout;
    search_row->addWidget(search_check_);
    search_row->addWidget(seconds_edit_);
    search_row->addWidget(new QLabel(tr("seconds (must >= 5)"), this));
    search_row->addStretch();
    auto* nic_group = new QGroupBox(tr("NIC Selection"), this);
    auto* nic_layout = new QVBoxLayout(nic_group);
    nic_layout->addWidget(nic_combo_);
    QDialogButtonBox* buttons = dialog_buttons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search_row);
    layout->addWidget(tips_check_);
    layout->addWidget(terminal_check_);
    layout->addWidget(nic_group);
    layout->addWidget(buttons);

    nic_combo_->addItem(QStringLiteral("DEFAULT"));
    for (const NicEntry& e : entries_)
        nic_combo_->addItem(QStringLiteral("%1 - %2").arg(qs(e.address), qs(e.description)));
    // An index at or past the item count falls back to 0, DEFAULT; e.g. with two adapters (three
    // items), index 3 shows DEFAULT.
    nic_combo_->setCurrentIndex(values_.nic_index < nic_combo_->count() ? values_.nic_index : 0);

    // A period of 0 means searching is off: the box is unticked and the field is disabled, though
    // it still shows 0.
    search_check_->setChecked(values_.search_seconds > 0);
    seconds_edit_->setText(QString::number(values_.search_seconds));
    seconds_edit_->setEnabled(values_.search_seconds > 0);
    tips_check_->setChecked(values_.show_tips);
    terminal_check_->setChecked(values_.terminal_only);

    connect(search_check_, &QCheckBox::toggled, this, [this](bool on) { seconds_edit_->setEnabled(on); });
    // The minimum holds when the field is left (and at OK), not on each keystroke: "30" is typed
    // through a "3".
    connect(seconds_edit_, &QLineEdit::editingFinished, this, [this] { enforce_minimum(); });
    // Typing into the list's edit part means no adapter of the list: "DEFAULT".
    connect(nic_combo_->lineEdit(), &QLineEdit::textEdited, this, [this] {
        // Moving to index 0 would replace the edit text with DEFAULT, so the typed text is put
        // back, and signals are blocked while this happens.
        const QSignalBlocker block(nic_combo_);
        const QString typed = nic_combo_->lineEdit()->text();
        nic_combo_->setCurrentIndex(0);
        nic_combo_->lineEdit()->setText(typed);
    });
}

void OptionsDialog::enforce_minimum() {
    // E.g. "3" or "x" become "5"; "7abc" stays as typed because its leading number is 7.
    if (leading_number(seconds_edit_->text()) < kMinSeconds) seconds_edit_->setText(QString::number(kMinSeconds));
}

void OptionsDialog::accept() {
    // The minimum is applied again here in case editingFinished has not fired for the last edit;
    // with searching off the field is ignored and the period is saved as 0.
    if (search_check_->isChecked()) enforce_minimum();
    values_.search_seconds = search_check_->isChecked() ? leading_number(seconds_edit_->text()) : 0;
    values_.show_tips = tips_check_->isChecked();
    values_.terminal_only = terminal_check_->isChecked();
    values_.nic_index = nic_combo_->currentIndex() < 0 ? 0 : nic_combo_->currentIndex();
    QDialog::accept();
}

} // namespace nw::gui
