/*
 * Edits the new-style delimiters of one port in two group boxes, one per direction, each with an
 * interval timeout, a byte limit and a character sequence. The widgets hold all live state: on
 * every click a rule is read into DelimiterRuleControls, changed by advanced_delimiter_click and
 * shown again, so the enabling rules sit in those core functions. OK hands both rules to
 * take_advanced_delimiters on a copy of the settings, and settings_ is replaced only when no
 * problem comes back.
 */
#include "dialogs/config/advanced_delimiter_dialog.h"

#include "common/text.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace nw::gui {

namespace {
// Accepts zero to six digits, so a field can be emptied while typing and "30000" fits but
// "1234567" cannot be typed; ranges are checked on OK, not here. The width fits eight digits plus
// padding.
QLineEdit* number_edit(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,6}$")), e));
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 12);
    return e;
}
} // namespace

AdvancedDelimiterDialog::AdvancedDelimiterDialog(const PortSettings& settings, Operator& op, QWidget* parent)
    : QDialog(parent), settings_(settings), op_(op) {
    setObjectName(QStringLiteral("advancedDelimiterDialog"));
    setWindowTitle(tr("Advanced Delimiter Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(build_rule(0, tr("Serial to Network Packet Delimiter")));
    layout->addWidget(build_rule(1, tr("Network to Serial Packet Delimiter")));
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The widgets start from the core's view of the settings passed in, not from their built-in
    // defaults.
    const AdvancedDelimiterControls c = show_advanced_delimiters(settings);
    show_rule(0, c.serial_to_network);
    show_rule(1, c.network_to_serial);
}

// Index 0 is serial to network and 1 network to serial. Only index 0 gets the automatic/manual
// radios, so rule 1 keeps null radio pointers, which show_rule and rule_controls test before use.
QWidget* AdvancedDelimiterDialog::build_rule(int which, const QString& title) {
    auto* box = new QGroupBox(title, this);
    Rule& r = rules_[which];
    r.timer = new QCheckBox(tr("Interval Timeout"), box);
    r.timer_edit = number_edit(box);
    r.max_bytes = new QCheckBox(tr("Max. Bytes"), box);
    r.max_edit = number_edit(box);
    r.characters = new QCheckBox(tr("Characters"), box);
    r.characters_edit = new QLineEdit(box);
    r.characters_edit->setFixedWidth(r.characters_edit->fontMetrics().horizontalAdvance(QStringLiteral("0x0d0a00")) + 12);
    auto* grid = new QGridLayout(box);
    int row = 0;
    grid->addWidget(r.timer, row, 0);
    grid->addWidget(r.timer_edit, row, 1);
    grid->addWidget(new QLabel(tr("(1-30000)ms"), box), row, 2);
    if (which == 0) {
        ++row;
        r.automatic = new QRadioButton(tr("Auto(calculated by baudrate)"), box);
        r.manual = new QRadioButton(tr("Manual setting"), box);
        // Exclusive by hand: neither is chosen while the timeout is off.
        r.automatic->setAutoExclusive(false);
        r.manual->setAutoExclusive(false);
        auto* radios = new QHBoxLayout;
        radios->addSpacing(20);
        radios->addWidget(r.automatic);
        radios->addWidget(r.manual);
        radios->addStretch();
        grid->addLayout(radios, row, 0, 1, 3);
        connect(r.automatic, &QRadioButton::clicked, this, [this] { click(0, DelimiterClick::automatic); });
        connect(r.manual, &QRadioButton::clicked, this, [this] { click(0, DelimiterClick::manual); });
    }
    ++row;
    grid->addWidget(r.max_bytes, row, 0);
    grid->addWidget(r.max_edit, row, 1);
    grid->addWidget(new QLabel(tr("within one packet 0-1452 bytes"), box), row, 2);
    ++row;
    grid->addWidget(r.characters, row, 0);
    grid->addWidget(r.characters_edit, row, 1);
    grid->addWidget(new QLabel(tr("(0x+ASCII Code, Ex. 0x0d or 0x0d0a)"), box), row, 2);
    grid->setColumnStretch(2, 1);
    // Each checkbox sends its direction and which control was clicked to click(), which recomputes
    // the whole rule.
    connect(r.timer, &QCheckBox::clicked, this, [this, which] { click(which, DelimiterClick::timer); });
    connect(r.max_bytes, &QCheckBox::clicked, this, [this, which] { click(which, DelimiterClick::max_bytes); });
    connect(r.characters, &QCheckBox::clicked, this, [this, which] { click(which, DelimiterClick::characters); });
    return box;
}

void AdvancedDelimiterDialog::show_rule(int which, const DelimiterRuleControls& c) {
    const Rule& r = rules_[which];
    r.timer->setChecked(c.timer);
    r.timer_edit->setText(qs(c.timer_text));
    r.timer_edit->setEnabled(c.timer_edit_enabled);
    if (r.automatic) {
        r.automatic->setChecked(c.automatic);
        r.manual->setChecked(c.manual);
        r.automatic->setEnabled(c.radios_enabled);
        r.manual->setEnabled(c.radios_enabled);
    }
    r.max_bytes->setChecked(c.max_bytes);
    r.max_edit->setText(qs(c.max_text));
    r.max_edit->setEnabled(c.max_edit_enabled);
    r.characters->setChecked(c.characters);
    r.characters_edit->setText(qs(c.characters_text));
    r.characters_edit->setEnabled(c.characters_edit_enabled);
}

DelimiterRuleControls AdvancedDelimiterDialog::rule_controls(int which) const {
    const Rule& r = rules_[which];
    DelimiterRuleControls c;
    c.timer = r.timer->isChecked();
    c.timer_text = ss(r.timer_edit->text());
    c.timer_edit_enabled = r.timer_edit->isEnabled();
    if (r.automatic) {
        c.automatic = r.automatic->isChecked();
        c.manual = r.manual->isChecked();
        // One enabled flag serves both radios, since show_rule always enables them together.
        c.radios_enabled = r.automatic->isEnabled();
    }
    c.max_bytes = r.max_bytes->isChecked();
    c.max_text = ss(r.max_edit->text());
    c.max_edit_enabled = r.max_edit->isEnabled();
    c.characters = r.characters->isChecked();
    c.characters_text = ss(r.characters_edit->text());
    c.characters_edit_enabled = r.characters_edit->isEnabled();
    return c;
}

// The round trip reads the rule, lets the core apply the click (the flag tells it whether this is
// the serial-to-network rule) and writes every control back, so other controls of the same rule
// can change too.
void AdvancedDelimiterDialog::click(int which, DelimiterClick what) {
    DelimiterRuleControls c = rule_controls(which);
    advanced_delimiter_click(c, which == 0, what);
    show_rule(which, c);
}

void AdvancedDelimiterDialog::accept() {
    const AdvancedDelimiterControls c{rule_controls(0), rule_controls(1)};
    // Validation runs on a copy, so a refused OK leaves settings_ as it was.
    PortSettings edited = settings_;
    if (const auto problem = take_advanced_delimiters(c, edited)) {
        op_.message(problem->text, MessageKind::warning);
        // The problem names the direction and whether the timeout or the byte limit is wrong. That
        // edit is enabled first, because a disabled edit cannot take focus, then focused with its
        // text selected, and the dialog stays open.
        const Rule& r = rules_[problem->serial_to_network ? 0 : 1];
        QLineEdit* e = problem->field == DelimiterField::timer ? r.timer_edit : r.max_edit;
        e->setEnabled(true);
        e->setFocus();
        e->selectAll();
        return;
    }
    // Only a clean check commits the edited copy and closes the dialog.
    settings_ = edited;
    QDialog::accept();
}

} // namespace nw::gui
