/*
 * Builds the serial port sheet: a tabbed dialog with one ComPortPage per port of a PortSheet, plus
 * the Qt form that runs it modally. A page keeps no settings of its own; the sheet's PortPage
 * holds the current settings and a PageControls snapshot. Most user actions follow one round trip:
 * pull the widgets into the controls, let a core function change them, push them back. Pages get
 * their data through activate, and ComPortSheet::accept lets the sheet check every page, turning
 * to a refused page and focusing the bad field.
 */
#include "dialogs/config/com_port_sheet.h"

#include "common/choice_group.h"
#include "common/text.h"
#include "dialogs/config/advanced_delimiter_dialog.h"
#include "dialogs/config/link_mode_pages.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace nw::gui {

namespace {

// Baud rates are shown as plain decimal numbers, e.g. 115200 as "115200".
QString baud_text(std::uint32_t baud) { return QString::number(baud); }

// Replaces the text only when it differs, so a filter that leaves the text unchanged does not
// reset the edit's cursor.
void set_text_keeping_cursor(QLineEdit* e, const QString& text) {
    if (e->text() != text) e->setText(text);
}

} // namespace

// Builds one tab for the sheet page at index. Which optional widgets exist (keep-buffer choice,
// alias, Ethernet spin box, second delimiter group, embedded link pages or an Option button,
// apply-to-all buttons) is decided here once from the sheet's layout; later code tests those
// pointers for null instead of the layout.
ComPortPage::ComPortPage(PortSheet& sheet, int index, Operator& op, QWidget* parent)
    : QWidget(parent), sheet_(sheet), index_(index), op_(op), layout_(sheet.layout()) {
    setObjectName(QStringLiteral("comPortPage%1").arg(sheet.page(index).port));
    // The large template widens the baud and data-bit groups and labels hardware flow "RTS/CTS".
    const bool lu = layout_.kind == PageTemplate::large;

    refresh_ = new QPushButton(tr("&Refresh"), this);
    // Refresh hands the rereading of this page to the sheet and ignores what it returns.
    connect(refresh_, &QPushButton::clicked, this, [this] { (void)sheet_.refresh(index_); });

    type_ = new ChoiceGroup(tr("Port type:"), 3, this);
    type_->add(QStringLiteral("RS232"), 1);
    type_->add(QStringLiteral("RS485"), 2);
    type_->add(QStringLiteral("RS422"), 3);
    // Changing the port type runs the round trip: the widgets are pulled into the page's controls,
    // choose_port_type changes them, and push shows the result, so controls tied to the type
    // change with it. Nothing happens before controls exist.
    connect(type_, &ChoiceGroup::chosen, this, [this](std::uint32_t type) {
        PortPage& p = sheet_.page(index_);
        if (!p.controls) return;
        pull(*p.controls);
        choose_port_type(p.controls->serial, static_cast<std::uint8_t>(type));
        push(*p.controls);
    });
    baud_ = new ChoiceGroup(tr("Baud rate:"), lu ? 5 : 3, this);
    // Only the bauds the layout lists become buttons; a nonzero hidden_baud is added after them
    // with the extra flag set.
    for (std::uint32_t b : layout_.bauds) baud_->add(baud_text(b), b);
    if (layout_.hidden_baud) baud_->add(baud_text(layout_.hidden_baud), layout_.hidden_baud, true);
    data_ = new ChoiceGroup(tr("Data bits:"), lu ? 4 : 2, this);
    for (std::uint8_t d : layout_.data_bits) data_->add(tr("%1 bits").arg(data_bits_label(d)), d);
    stop_ = new ChoiceGroup(tr("Stop bits:"), 2, this);
    stop_->add(QStringLiteral("1"), 1);
    stop_->add(QStringLiteral("2"), 2);
    parity_ = new ChoiceGroup(tr("Parity:"), 3, this);
    parity_->add(tr("None"), 1);
    parity_->add(tr("Odd"), 2);
    parity_->add(tr("Even"), 3);
    parity_->add(tr("Mark"), 4);
    parity_->add(tr("Space"), 5);
    flow_ = new ChoiceGroup(tr("Flow control:"), 3, this);
    flow_->add(tr("None"), 1);
    flow_->add(tr("Xon/Xoff"), 2);
    flow_->add(lu ? QStringLiteral("RTS/CTS") : tr("Hardware"), 3);
    if (layout_.keep_buffer) {
        keep_ = new ChoiceGroup(tr("Keep serial buffer:"), 2, this);
        keep_->add(tr("Enable"), 1);
        keep_->add(tr("Disable"), 2);
    }
    advanced_ = new QPushButton(tr("Advanced Delimiter Settings"), this);
    connect(advanced_, &QPushButton::clicked, this, [this] { open_advanced(); });

    auto* top = new QHBoxLayout;
    top->addWidget(refresh_);
    if (layout_.apply_to_all_ports) {
        apply_serial_ = new QPushButton(tr("Apply to all serial ports"), this);
        connect(apply_serial_, &QPushButton::clicked, this, [this] { apply_to_all(SheetPart::serial); });
        top->addWidget(apply_serial_);
    }
    if (layout_.alias) {
        alias_ = new QLineEdit(this);
        alias_->setFixedWidth(alias_->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWW")) + 16);
        // The alias is filtered on each user edit, and the text is rewritten only when
        // filter_alias_text changed it.
        connect(alias_, &QLineEdit::textEdited, this, [this](const QString& text) {
            const QString cut = qs(filter_alias_text(ss(text)));
            if (cut != text) alias_->setText(cut);
        });
        top->addSpacing(12);
        top->addWidget(new QLabel(tr("Alias name:"), this));
        top->addWidget(alias_);
    }
    if (layout_.ethernet) {
        ethernet_ = new QSpinBox(this);
        // The Ethernet choice is 1 or 2; pull stores it in the settings as text.
        ethernet_->setRange(1, 2);
        top->addSpacing(12);
        top->addWidget(new QLabel(tr("Ethernet:"), this));
        top->addWidget(ethernet_);
    }
    top->addStretch();

    // Left: the line settings; right: the rate, the delimiters and the link mode.
    auto* left = new QVBoxLayout;
    left->addWidget(type_);
    left->addWidget(data_);
    left->addWidget(stop_);
    left->addWidget(parity_);
    left->addWidget(flow_);
    if (keep_) left->addWidget(keep_);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(baud_);
    if (layout_.two_delimiter_groups) {
        // The left group holds the serial-to-network delimiter, the right one the other direction.
        auto* both = new QHBoxLayout;
        both->addWidget(build_delimiter(0, tr("Packet delimiter(Serial to Network):  ")));
        both->addWidget(build_delimiter(1, tr("Packet delimiter(Network to Serial):  ")));
        right->addLayout(both);
    } else {
        right->addWidget(build_delimiter(0, tr("Packet delimiter:")));
    }
    auto* advanced_row = new QHBoxLayout;
    advanced_row->addStretch();
    advanced_row->addWidget(advanced_);
    right->addLayout(advanced_row);
    build_link_box();
    right->addWidget(link_);
    right->addStretch();

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 2);
    columns->addLayout(right, 5);
    auto* note = new QLabel(lu ? tr("*** Note: If a parameter or an option is missing, please configure it by web browser.")
                               : tr("*** Note: If a parameter without any option being selected, this parameter may "
                                    "have a special value. Please configure it by web browser."),
                            this);
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(columns);
    layout->addWidget(note);

    // Registering the view with the sheet's page lets the sheet reach this widget; the destructor
    // takes the pointer back.
    sheet_.page(index_).view = this;
    // Until the port is read every control stays empty.
    push(PageControls{});
}

ComPortPage::~ComPortPage() {
    // The pointer is cleared only while the index is in range and it still refers to this view, so
    // another view registered for the same page is not unhooked.
    if (index_ < sheet_.page_count() && sheet_.page(index_).view == this) sheet_.page(index_).view = nullptr;
}

// Group 0 is serial to network and group 1 the other direction; group 1 is built only for
// two-group layouts, and pull and push skip any group whose box is null.
QWidget* ComPortPage::build_delimiter(int group, const QString& title) {
    DelimiterWidgets& g = groups_[static_cast<std::size_t>(group)];
    g.box = new QGroupBox(title, this);
    g.timer = new QRadioButton(tr("Timer"), g.box);
    g.characters = new QRadioButton(tr("Characters"), g.box);
    g.timer->setAutoExclusive(false);
    g.characters->setAutoExclusive(false);
    g.timer_edit = new QLineEdit(g.box);
    // The old-style timer edit takes up to five digits; its range is applied when editing
    // finishes.
    g.timer_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,5}$")), g.timer_edit));
    g.characters_edit = new QLineEdit(g.box);
    for (QLineEdit* e : {g.timer_edit, g.characters_edit})
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0x0d0a0")) + 16);
    auto* grid = new QGridLayout(g.box);
    int row = 0;
    // Only two-group layouts have an Enable box per group; its click runs the same pull, change,
    // push round trip through enable_delimiter_group.
    if (layout_.two_delimiter_groups) {
        g.enable = new QCheckBox(tr("Enable"), g.box);
        grid->addWidget(g.enable, row++, 0, 1, 3);
        connect(g.enable, &QCheckBox::clicked, this, [this, group](bool on) {
            PortPage& p = sheet_.page(index_);
            if (!p.controls) return;
            pull(*p.controls);
            enable_delimiter_group(p.controls->serial, group, on);
            push(*p.controls);
        });
    }
    grid->addWidget(g.timer, row, 0);
    grid->addWidget(g.timer_edit, row, 1);
    // The hint follows the layout's smallest timer, 10 ms or 0 ms.
    grid->addWidget(new QLabel(layout_.timer_min == 10 ? tr("(10-30000msec)") : tr("(0-30000msec)"), g.box), row, 2);
    ++row;
    grid->addWidget(g.characters, row, 0);
    grid->addWidget(g.characters_edit, row, 1);
    grid->setColumnStretch(2, 1);
    // With auto-exclusion off, these lambdas keep the two radios exclusive by hand, which also
    // allows neither to be checked; pull reports that as Choice::none.
    connect(g.timer, &QRadioButton::clicked, this, [&g] {
        g.timer->setChecked(true);
        g.characters->setChecked(false);
    });
    connect(g.characters, &QRadioButton::clicked, this, [&g] {
        g.characters->setChecked(true);
        g.timer->setChecked(false);
    });
    // The timer is brought into its range when the edit is left.
    connect(g.timer_edit, &QLineEdit::editingFinished, this, [this, &g] {
        // filter_timer_text gets the layout's minimum so the same lower bound as the hint applies;
        // selecting all afterwards lets the user retype the corrected value at once.
        set_text_keeping_cursor(g.timer_edit, qs(filter_timer_text(ss(g.timer_edit->text()), layout_.timer_min)));
        g.timer_edit->selectAll();
    });
    // "0x" and hex digits, on every change.
    connect(g.characters_edit, &QLineEdit::textEdited, this, [&g](const QString& text) {
        const QString forced = qs(filter_characters_text(ss(text)));
        // Unchanged text returns early so normal typing keeps its cursor; a rewritten text is
        // selected whole.
        if (forced == text) return;
        g.characters_edit->setText(forced);
        g.characters_edit->selectAll();
    });
    return g.box;
}

// The link group offers TCP server, TCP client and UDP. Embedded layouts show the chosen mode's
// page in a stacked widget inside the group, starting on an empty placeholder; other layouts get
// an Option button that opens the mode's settings in a dialog. Either way a choice goes to the
// sheet's choose_mode.
void ComPortPage::build_link_box() {
    link_ = new ChoiceGroup(tr("Link mode:"), 3, this);
    link_->setObjectName(QStringLiteral("linkMode"));
    for (std::uint8_t mode : {link_mode::tcp_server, link_mode::tcp_client, link_mode::udp})
        link_->add(link_mode_text(mode), mode);
    auto* grid = static_cast<QGridLayout*>(link_->layout());
    if (layout_.embedded_link_pages) {
        link_stack_ = new QStackedWidget(link_);
        link_placeholder_ = new QWidget(link_stack_);
        link_stack_->addWidget(link_placeholder_);
        grid->addWidget(link_stack_, 1, 0, 1, 3);
        if (layout_.apply_to_all_ports) {
            apply_link_ = new QPushButton(tr("Apply to all serial ports"), link_);
            connect(apply_link_, &QPushButton::clicked, this, [this] { apply_to_all(SheetPart::link); });
            grid->addWidget(apply_link_, 2, 2, Qt::AlignRight);
        }
        connect(link_, &ChoiceGroup::chosen, this, [this](std::uint32_t mode) {
            sheet_.choose_mode(index_, static_cast<std::uint8_t>(mode));
        });
    } else {
        option_ = new QPushButton(tr("O&ption..."), link_);
        grid->addWidget(option_, 1, 2, Qt::AlignRight);
        connect(option_, &QPushButton::clicked, this, [this] { open_option(); });
        connect(link_, &ChoiceGroup::chosen, this, [this](std::uint32_t mode) {
            sheet_.choose_mode(index_, static_cast<std::uint8_t>(mode));
        });
    }
}

void ComPortPage::activate() { sheet_.show_page(index_); }

// Maps a link mode to its embedded page; for UDP the extended page wins once it exists. Mode 0 or
// an unknown mode gives null, which push turns into the placeholder.
LinkPageWidget* ComPortPage::link_page(std::uint8_t mode) const {
    switch (mode) {
    case link_mode::tcp_server:
        return server_;
    case link_mode::tcp_client:
        return client_;
    case link_mode::udp:
        return udp_tarvik_ ? static_cast<LinkPageWidget*>(udp_tarvik_) : udp_;
    default:
        return nullptr;
    }
}

// Pages without a local port edit are not watched.
void ComPortPage::watch_local_port(LinkPageWidget* page) {
    if (QLineEdit* e = page->local_port_edit())
        connect(e, &QLineEdit::textEdited, this, [this, page] { check_local_port(page); });
}

// Keeps a page's local port from clashing with a port another serial port of the sheet uses.
void ComPortPage::check_local_port(LinkPageWidget* page) {
    QLineEdit* e = page->local_port_edit();
    if (checking_port_ || !e) return;
    // checking_port_ stops a nested call while the text is being rewritten.
    checking_port_ = true;
    // A port another serial port uses gets a '1' appended, which is checked again; a number that
    // long is soon no port at all, so this ends.
    for (int guard = 0; guard < 8 && !e->text().isEmpty(); ++guard) {
        // Example: "4001" used by another port becomes "40011"; if that is used too it becomes
        // "400111", above 65535, so the loop stops. A text that is not a number, or a zero result
        // from port_in_use, ends it at once; the guard caps the appends at eight.
        const auto value = typed_number(ss(e->text()));
        if (!value || *value > 65535) break;
        if (sheet_.port_in_use(index_, page->local_port_kind(), *value) == 0) break;
        e->setText(e->text() + QLatin1Char('1'));
    }
    checking_port_ = false;
}

// Link pages are made lazily, only in embedded layouts and only for modes the controls carry; each
// is made once and then reused. The server and both UDP pages have their local port watched.
void ComPortPage::ensure_link_widgets(const LinkControls& l) {
    if (!link_stack_) return;
    const bool lu = layout_.extended_link;
    if (l.server && !server_) {
        server_ = new TcpServerPage(lu, link_stack_);
        link_stack_->addWidget(server_);
        watch_local_port(server_);
    }
    if (l.client && !client_) {
        client_ = new TcpClientPage(lu, link_stack_);
        link_stack_->addWidget(client_);
    }
    if (l.udp && !udp_) {
        udp_ = new UdpPage(link_stack_);
        link_stack_->addWidget(udp_);
        watch_local_port(udp_);
    }
    if (l.udp_extended && !udp_tarvik_) {
        udp_tarvik_ = new UdpTarvikPage(op_, link_stack_);
        link_stack_->addWidget(udp_tarvik_);
        watch_local_port(udp_tarvik_);
    }
}

// Copies the widget state into c. Choice values are narrowed to eight bits and an unchosen group
// gives an empty optional; fields whose widget this layout lacks keep their old values.
void ComPortPage::pull(PageControls& c) {
    SerialControls& s = c.serial;
    const auto u8 = [](std::optional<std::uint32_t> v) -> std::optional<std::uint8_t> {
        if (!v) return std::nullopt;
        return static_cast<std::uint8_t>(*v);
    };
    s.type = u8(type_->value());
    s.baud = baud_->value();
    s.data_bits = u8(data_->value());
    s.stop_bits = u8(stop_->value());
    s.parity = u8(parity_->value());
    s.flow_control = u8(flow_->value());
    if (keep_) s.keep_serial_buffer = u8(keep_->value());
    if (alias_) s.alias = ss(alias_->text());
    if (ethernet_) s.ethernet = std::to_string(ethernet_->value());
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        const DelimiterWidgets& w = groups_[i];
        if (!w.box) continue;
        DelimiterGroupControls& g = s.groups[i];
        if (w.enable) g.enable = w.enable->isChecked();
        g.choice = w.timer->isChecked()        ? DelimiterGroupControls::Choice::timer
                   : w.characters->isChecked() ? DelimiterGroupControls::Choice::characters
                                               : DelimiterGroupControls::Choice::none;
        g.timer = ss(w.timer_edit->text());
        g.characters = ss(w.characters_edit->text());
    }
    LinkControls& l = c.link;
    // No chosen link mode is stored as 0.
    l.mode = u8(link_->value()).value_or(0);
    // A mode's controls are overwritten only when c already has them and the page widget exists.
    if (l.server && server_) l.server = server_->controls();
    if (l.client && client_) l.client = client_->controls();
    if (l.udp && udp_) l.udp = udp_->controls();
    if (l.udp_extended && udp_tarvik_) l.udp_extended = udp_tarvik_->controls();
}

// In old style the Enable box can be changed; the radios and edits also need the group enabled.
// Otherwise the whole group is locked.
void ComPortPage::update_delimiter_enabled(int group, const DelimiterGroupControls& g, bool old_style) {
    const DelimiterWidgets& w = groups_[static_cast<std::size_t>(group)];
    if (!w.box) return;
    if (w.enable) w.enable->setEnabled(old_style);
    const bool on = old_style && g.enabled;
    for (QWidget* x : {static_cast<QWidget*>(w.timer), static_cast<QWidget*>(w.timer_edit),
                       static_cast<QWidget*>(w.characters), static_cast<QWidget*>(w.characters_edit)})
        x->setEnabled(on);
}

// Shows c in the widgets. Controls are enabled only when the sheet page has current settings, that
// is after the port has been read.
void ComPortPage::push(const PageControls& c) {
    const SerialControls& s = c.serial;
    const bool has = sheet_.page(index_).current.has_value();
    for (ChoiceGroup* g : {type_, baud_, data_, stop_, parity_, flow_, keep_, link_})
        if (g) {
            g->setEnabled(has);
            for (const auto& [b, v] : g->buttons()) b->setEnabled(has);
        }
    type_->set(s.type);
    baud_->set(s.baud);
    data_->set(s.data_bits);
    stop_->set(s.stop_bits);
    parity_->set(s.parity);
    flow_->set(s.flow_control);
    // Button 3 is hardware (RTS/CTS) flow; it also needs the controls to allow hardware flow.
    flow_->button(3)->setEnabled(has && s.hardware_flow_enabled);
    if (keep_) keep_->set(s.keep_serial_buffer);
    if (alias_) {
        alias_->setEnabled(has);
        alias_->setText(qs(s.alias));
    }
    if (ethernet_) {
        ethernet_->setEnabled(has);
        // An Ethernet text that is not a number shows as 1.
        ethernet_->setValue(static_cast<int>(typed_number(s.ethernet).value_or(1)));
    }
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        const DelimiterWidgets& w = groups_[i];
        if (!w.box) continue;
        const DelimiterGroupControls& g = s.groups[i];
        if (w.enable) w.enable->setChecked(g.enable);
        w.timer->setChecked(g.choice == DelimiterGroupControls::Choice::timer);
        w.characters->setChecked(g.choice == DelimiterGroupControls::Choice::characters);
        w.timer_edit->setText(qs(g.timer));
        w.characters_edit->setText(qs(g.characters));
        w.box->setEnabled(has);
        // Old-style delimiters are editable only while the advanced ones are off, and the Advanced
        // button is enabled only while they are on, so at most one of the two can be edited.
        update_delimiter_enabled(static_cast<int>(i), g, has && !s.advanced_enabled);
    }
    advanced_->setEnabled(has && s.advanced_enabled);
    // Apply-to-all buttons follow their own flag, not whether the port was read.
    if (apply_serial_) apply_serial_->setEnabled(s.apply_enabled);
    if (apply_link_) apply_link_->setEnabled(s.apply_enabled);
    if (option_) option_->setEnabled(has);

    const LinkControls& l = c.link;
    // Mode 0 clears the link choice.
    link_->set(l.mode == 0 ? std::nullopt : std::optional<std::uint32_t>(l.mode));
    ensure_link_widgets(l);
    if (server_ && l.server) server_->show_controls(*l.server);
    if (client_ && l.client) client_->show_controls(*l.client);
    if (udp_ && l.udp) udp_->show_controls(*l.udp);
    if (udp_tarvik_ && l.udp_extended) udp_tarvik_->show_controls(*l.udp_extended);
    // The stack shows the mode's page, or the placeholder when no page exists for that mode.
    if (link_stack_) {
        LinkPageWidget* shown = link_page(l.mode);
        link_stack_->setCurrentWidget(shown ? static_cast<QWidget*>(shown) : link_placeholder_);
        link_stack_->setEnabled(has);
    }
}

// Focuses a link field on the current mode's page; without controls or an embedded page nothing
// happens.
void ComPortPage::focus(LinkField field) {
    const PortPage& p = sheet_.page(index_);
    if (!p.controls) return;
    if (LinkPageWidget* page = link_page(p.controls->link.mode)) page->focus(field);
}

void ComPortPage::apply_to_all(SheetPart part) {
    // On failure the sheet reports which field to focus.
    if (const auto problem = sheet_.apply_to_all(index_, part)) focus(problem->field);
}

// The advanced dialog edits a copy of the current settings, and OK replaces them whole; before the
// port is read there is nothing to edit.
void ComPortPage::open_advanced() {
    PortPage& p = sheet_.page(index_);
    if (!p.current) return;
    AdvancedDelimiterDialog dialog(*p.current, op_, this);
    if (dialog.exec() == QDialog::Accepted) p.current = dialog.settings();
}

void ComPortPage::open_option() {
    PortPage& p = sheet_.page(index_);
    if (!p.controls) return;
    // Pulling first makes the mode the one shown now, not the one last pushed.
    pull(*p.controls);
    const std::uint8_t mode = p.controls->link.mode;
    if (mode == 0) return;
    // Each link mode has its own settings copy, picked by mode_copy_index, which the dialog edits
    // in place.
    PortSettings& copy = p.copies[static_cast<std::size_t>(mode_copy_index(mode))];
    // UDP on a setup with two LANs gets a separate dialog.
    const bool two_lan = mode == link_mode::udp && sheet_.setup().two_lan_udp;
    bool accepted = false;
    if (two_lan) {
        UdpTwoLanDialog dialog(copy, op_, this);
        accepted = dialog.exec() == QDialog::Accepted;
    } else {
        LinkModeDialog dialog(mode, copy, op_, this);
        // The dialog's local port edit gets the same clash check as the embedded pages.
        watch_local_port(dialog.page());
        accepted = dialog.exec() == QDialog::Accepted;
    }
    // Only an accepted dialog is reported to the sheet, with the mode and which dialog was used.
    if (accepted) sheet_.option_accepted(index_, mode, two_lan);
}

// Makes one tab per sheet page, titled through the translated core format "COM%d" with the page's
// port number.
ComPortSheet::ComPortSheet(const PortSheetPrompt& prompt, Operator& op, QWidget* parent)
    : QDialog(parent), sheet_(*prompt.sheet) {
    setObjectName(QStringLiteral("comPortSheet"));
    setWindowTitle(ui(prompt.title));
    tabs_ = new QTabWidget(this);
    tabs_->setUsesScrollButtons(true);
    for (int i = 0; i < sheet_.page_count(); ++i) {
        auto* page = new ComPortPage(sheet_, i, op, tabs_);
        pages_.push_back(page);
        tabs_->addTab(page, ui(OperatorText("COM%d", {std::to_string(sheet_.page(i).port)})));
    }
    // Each page reads its port the first time it is shown.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) {
        // addTab emits currentChanged while the dialog is still hidden; the isVisible test skips
        // that, and showEvent activates the first page instead.
        if (i >= 0 && isVisible()) page(i)->activate();
    });
    same_model_ = new QCheckBox(tr("Apply for all selected devices with the same model"), this);
    // The same-model box starts from the sheet's flag and is disabled when the sheet does not
    // allow it.
    same_model_->setEnabled(sheet_.apply_to_same_model_enabled());
    same_model_->setChecked(sheet_.apply_to_same_model);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QCoreApplication::translate("nw", "OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QCoreApplication::translate("nw", "Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(same_model_);
    layout->addWidget(buttons);
}

void ComPortSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The first page reads its port once the sheet is on the screen, behind the progress view.
    QTimer::singleShot(0, this, [this] {
        if (tabs_->currentIndex() >= 0) page(tabs_->currentIndex())->activate();
    });
}

void ComPortSheet::accept() {
    // The checkbox is stored first so the sheet's accept sees the user's choice.
    sheet_.apply_to_same_model = same_model_->isChecked();
    if (const auto refusal = sheet_.accept()) {
        // A refusal names the page and the field; the sheet turns to that tab, focuses the field
        // and stays open.
        tabs_->setCurrentIndex(refusal->page);
        page(refusal->page)->focus(refusal->problem.field);
        return;
    }
    QDialog::accept();
}

// Runs the sheet modally: Cancel gives no answer, OK gives the state of the same-model checkbox.
std::optional<PortSheetAnswer> QtPortSheetForm::ask(const PortSheetPrompt& prompt) {
    ComPortSheet sheet(prompt, op_, parent_);
    if (sheet.exec() != QDialog::Accepted) return std::nullopt;
    return PortSheetAnswer{sheet.same_model_check()->isChecked()};
}

} // namespace nw::gui
