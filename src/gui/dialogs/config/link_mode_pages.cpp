/*
 * Builds the widgets for each link mode of a serial port: TCP server, TCP client, plain UDP,
 * grouped UDP, a two-LAN UDP dialog, and a dialog that wraps one page. Each page's show_controls
 * fills its widgets from a controls struct, and controls() reads them back into one. The take_*,
 * show_* and udp_tarvik_* functions judge the input and return a problem with a message and a
 * field. The dialogs show that message as a warning and move the focus to the named field. A
 * dialog writes its PortSettings reference only after its take call passes; until then it works on
 * a local copy.
 */
#include "dialogs/config/link_mode_pages.h"

#include "common/dialog_buttons.h"
#include "common/ip_address_edit.h"
#include "common/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace nw::gui {

namespace {

// Builds the port edit shared by every page. The validator lets through zero to six digits, so
// "123456" can be typed but a seventh digit is rejected.
QLineEdit* new_port_edit(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    // Digits only; a number out of range is refused with its message when the page is taken.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,6}$")), e));
    // The width fits seven zero digits plus 16 px, so a full six-digit port never scrolls.
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    return e;
}

void focus_edit(QLineEdit* e, bool address) {
    if (!e) return;
    e->setFocus();
    if (!address) {
        e->selectAll();
        return;
    }
    const qsizetype dot = e->text().indexOf(QLatin1Char('.'));
    e->setSelection(0, dot < 0 ? e->text().size() : dot);
}

// Zero margins let a page sit flush inside either a COM page or its own dialog. Fields keep their
// size hint instead of stretching.
QFormLayout* form_layout(QWidget* w) {
    auto* form = new QFormLayout(w);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    return form;
}

} // namespace

// Any mode other than the two TCP modes gets the UDP text, matching LinkModeDialog's fallback to a
// UdpPage.
QString link_mode_text(std::uint8_t mode) {
    switch (mode) {
    case link_mode::tcp_server:
        return QCoreApplication::translate("LinkModePage", "TCP server mode");
    case link_mode::tcp_client:
        return QCoreApplication::translate("LinkModePage", "TCP client mode");
    default:
        return QCoreApplication::translate("LinkModePage", "UDP mode");
    }
}

// The extended variant adds a connection limit combo and uses a different object name. The combo's
// items "1" to "4" sit at indexes 0 to 3.
TcpServerPage::TcpServerPage(bool extended, QWidget* parent) : LinkPageWidget(parent) {
    setObjectName(extended ? QStringLiteral("tcpServerTarvikPage") : QStringLiteral("tcpServerPage"));
    local_port_ = new_port_edit(this);
    filter_ = new QCheckBox(tr("IP Filter:"), this);
    filter_ip_ = new IpAddressEdit(this);
    virtual_com_ = new QCheckBox(tr("Enable virtual COM mode"), this);
    auto* form = form_layout(this);
    form->addRow(tr("Local port:"), local_port_);
    form->addRow(filter_, filter_ip_);
    if (extended) {
        limit_ = new QComboBox(this);
        for (const char* item : {"1", "2", "3", "4"}) limit_->addItem(QString::fromLatin1(item));
        form->addRow(tr("Connection limit:"), limit_);
    }
    form->addRow(virtual_com_);
    // This reacts to clicked, which fires only on user clicks, so the setChecked call in
    // show_controls does not clear the address. Turning the filter off empties the address field.
    connect(filter_, &QCheckBox::clicked, this, [this](bool on) {
        if (!on) filter_ip_->clear();
        update_enabled();
    });
}

void TcpServerPage::update_enabled() { filter_ip_->setEnabled(filter_->isChecked()); }

void TcpServerPage::show_controls(const TcpServerControls& c) {
    local_port_->setText(qs(c.local_port));
    filter_->setChecked(c.filter);
    // The stored address is shown only while the filter is on. Otherwise the field is left empty.
    filter_ip_->setText(c.filter ? qs(c.filter_address) : QString());
    virtual_com_->setChecked(c.virtual_com);
    // The limit maps straight to the combo index, so a connection_limit of 0 shows "1".
    if (limit_) limit_->setCurrentIndex(c.connection_limit);
    update_enabled();
}

TcpServerControls TcpServerPage::controls() const {
    TcpServerControls c;
    c.local_port = ss(local_port_->text());
    c.filter = filter_->isChecked();
    c.filter_address = ss(filter_ip_->text());
    c.virtual_com = virtual_com_->isChecked();
    // A non-extended page has no combo and reports 0.
    c.connection_limit = limit_ ? limit_->currentIndex() : 0;
    return c;
}

// Any field other than filter_address goes to the local port edit.
void TcpServerPage::focus(LinkField field) {
    if (field == LinkField::filter_address) focus_edit(filter_ip_, true);
    else focus_edit(local_port_, false);
}

// The extended form adds a second destination with its own checkbox. The short form uses shorter
// labels and leaves second_, destination2_ and port2_ null.
TcpClientPage::TcpClientPage(bool extended, QWidget* parent) : LinkPageWidget(parent) {
    setObjectName(extended ? QStringLiteral("tcpClientTarvikPage") : QStringLiteral("tcpClientPage"));
    destination_ = new IpAddressEdit(this);
    port_ = new_port_edit(this);
    virtual_com_ = new QCheckBox(tr("Enable virtual COM mode"), this);
    auto* form = form_layout(this);
    if (extended) {
        form->addRow(tr("Destination IP address:"), destination_);
        form->addRow(tr("Destination port:"), port_);
        second_ = new QCheckBox(tr("Enable destination 2:"), this);
        destination2_ = new IpAddressEdit(this);
        port2_ = new_port_edit(this);
        form->addRow(second_);
        form->addRow(tr("Destination IP address:"), destination2_);
        form->addRow(tr("Destination port:"), port2_);
        connect(second_, &QCheckBox::clicked, this, [this] { update_enabled(); });
    } else {
        form->addRow(tr("Destination IP :"), destination_);
        form->addRow(tr("port:"), port_);
    }
    form->addRow(virtual_com_);
}

void TcpClientPage::update_enabled() {
    // Non-extended pages have no second destination, so there is nothing to enable.
    if (!second_) return;
    destination2_->setEnabled(second_->isChecked());
    port2_->setEnabled(second_->isChecked());
}

void TcpClientPage::show_controls(const TcpClientControls& c) {
    destination_->setText(qs(c.destination));
    port_->setText(qs(c.destination_port));
    if (second_) {
        second_->setChecked(c.second);
        destination2_->setText(qs(c.destination2));
        port2_->setText(qs(c.destination2_port));
    }
    virtual_com_->setChecked(c.virtual_com);
    update_enabled();
}

TcpClientControls TcpClientPage::controls() const {
    TcpClientControls c;
    c.destination = ss(destination_->text());
    c.destination_port = ss(port_->text());
    // Without the second destination widgets, the second-destination fields keep the values a
    // default-constructed TcpClientControls has.
    if (second_) {
        c.second = second_->isChecked();
        c.destination2 = ss(destination2_->text());
        c.destination2_port = ss(port2_->text());
    }
    c.virtual_com = virtual_com_->isChecked();
    return c;
}

// Any field not listed, destination included, focuses the first destination address.
void TcpClientPage::focus(LinkField field) {
    switch (field) {
    case LinkField::destination2:
        focus_edit(destination2_, true);
        break;
    case LinkField::destination2_port:
        focus_edit(port2_, false);
        break;
    case LinkField::destination_port:
        focus_edit(port_, false);
        break;
    default:
        focus_edit(destination_, true);
        break;
    }
}

UdpPage::UdpPage(QWidget* parent) : LinkPageWidget(parent) {
    setObjectName(QStringLiteral("udpPage"));
    local_port_ = new_port_edit(this);
    destination_ = new IpAddressEdit(this);
    port_ = new_port_edit(this);
    auto* form = form_layout(this);
    form->addRow(tr("Local port:"), local_port_);
    form->addRow(tr("Destination IP address:"), destination_);
    form->addRow(tr("Destination port:"), port_);
}

void UdpPage::show_controls(const UdpControls& c) {
    local_port_->setText(qs(c.local_port));
    destination_->setText(qs(c.destination));
    port_->setText(qs(c.destination_port));
}

UdpControls UdpPage::controls() const {
    // This aggregate initialisation depends on UdpControls declaring local port, destination and
    // destination port in that order.
    return {ss(local_port_->text()), ss(destination_->text()), ss(port_->text())};
}

void UdpPage::focus(LinkField field) {
    if (field == LinkField::destination) focus_edit(destination_, true);
    else if (field == LinkField::destination_port) focus_edit(port_, false);
    else focus_edit(local_port_, false);
}

// state_ holds every UDP group, while the widgets show only the group at state_.shown. Both
// handlers rebuild state_ from the widgets before they ask the command layer.
UdpTarvikPage::UdpTarvikPage(Operator& op, QWidget* parent) : LinkPageWidget(parent), op_(op) {
    setObjectName(QStringLiteral("udpTarvikPage"));
    local_port_ = new_port_edit(this);
    group_ = new QComboBox(this);
    enable_ = new QCheckBox(tr("Enable"), this);
    from_ = new IpAddressEdit(this);
    to_ = new IpAddressEdit(this);
    port_ = new_port_edit(this);
    auto* form = form_layout(this);
    form->addRow(tr("Local port:"), local_port_);
    form->addRow(tr("Destination:"), group_);
    form->addRow(enable_);
    form->addRow(tr("IP From:"), from_);
    form->addRow(tr("To:"), to_);
    form->addRow(tr("Destination port:"), port_);
    connect(enable_, &QCheckBox::clicked, this, [this](bool on) {
        state_ = controls();
        // clicked arrives after the box has toggled, so controls() already holds the new state.
        // Resetting enabled to !on gives udp_tarvik_enable the state from before the click. On
        // refusal the box is set back to that state.
        state_.group.enabled = !on; // as it was before the click
        if (const auto problem = udp_tarvik_enable(state_, on)) {
            enable_->setChecked(state_.group.enabled);
            op_.message(problem->text, MessageKind::warning);
            return;
        }
        update_enabled();
    });
    // activated fires only on a user choice. On refusal the combo goes back to state_.shown and
    // the offending field gets the focus. Otherwise show_group shows whatever state_ holds after
    // the call.
    connect(group_, &QComboBox::activated, this, [this](int index) {
        state_ = controls();
        if (const auto problem = udp_tarvik_choose(state_, index)) {
            group_->setCurrentIndex(state_.shown);
            op_.message(problem->text, MessageKind::warning);
            focus(problem->field);
            return;
        }
        show_group();
    });
}

void UdpTarvikPage::show_controls(const UdpTarvikControls& c) {
    state_ = c;
    local_port_->setText(qs(c.local_port));
    group_->clear();
    // Items are numbered from 1 to c.groups, so index g-1 names group g. With zero groups the
    // combo stays empty.
    for (int g = 1; g <= c.groups; ++g) group_->addItem(QString::number(g));
    group_->setCurrentIndex(c.shown);
    show_group();
}

void UdpTarvikPage::show_group() {
    enable_->setChecked(state_.group.enabled);
    port_->setText(qs(state_.group.port));
    from_->setText(qs(state_.group.from));
    to_->setText(qs(state_.group.to));
    // The index is set again so the combo matches state_.shown even after a refused choice.
    group_->setCurrentIndex(state_.shown);
    update_enabled();
}

void UdpTarvikPage::update_enabled() {
    const bool on = enable_->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(from_), static_cast<QWidget*>(to_), static_cast<QWidget*>(port_)})
        w->setEnabled(on);
}

UdpTarvikControls UdpTarvikPage::controls() const {
    // Starting from state_ carries the other groups and the shown index through unchanged. Only
    // the local port and the shown group's enabled flag, port, from and to fields are replaced, in
    // that order.
    UdpTarvikControls c = state_;
    c.local_port = ss(local_port_->text());
    c.group = {enable_->isChecked(), ss(port_->text()), ss(from_->text()), ss(to_->text())};
    return c;
}

void UdpTarvikPage::focus(LinkField field) {
    switch (field) {
    case LinkField::group_port:
        focus_edit(port_, false);
        break;
    case LinkField::group_from:
        focus_edit(from_, true);
        break;
    case LinkField::group_to:
        focus_edit(to_, true);
        break;
    default:
        focus_edit(local_port_, false);
        break;
    }
}

// The dialog shows two boxes, for LAN indexes 0 and 1, filled from show_udp_two_lan of the copy.
UdpTwoLanDialog::UdpTwoLanDialog(PortSettings& copy, Operator& op, QWidget* parent)
    : QDialog(parent), copy_(copy), op_(op) {
    setObjectName(QStringLiteral("udpTwoLanDialog"));
    setWindowTitle(tr("UDP Mode"));
    const UdpTwoLanControls c = show_udp_two_lan(copy);
    auto* layout = new QVBoxLayout(this);
    for (int lan = 0; lan < 2; ++lan) {
        auto* box = new QGroupBox(lan == 0 ? tr("Lan 1") : tr("Lan 2"), this);
        from_[lan] = new IpAddressEdit(box);
        to_[lan] = new IpAddressEdit(box);
        port_[lan] = new_port_edit(box);
        local_[lan] = new_port_edit(box);
        auto* form = new QFormLayout(box);
        form->addRow(new QLabel(tr("Destination IP addresses:"), box));
        form->addRow(tr("From:"), from_[lan]);
        form->addRow(tr("To:"), to_[lan]);
        form->addRow(tr("Destination port:"), port_[lan]);
        form->addRow(tr("Local port:"), local_[lan]);
        from_[lan]->setText(qs(c.lan[lan].from));
        to_[lan]->setText(qs(c.lan[lan].to));
        port_[lan]->setText(qs(c.lan[lan].destination_port));
        local_[lan]->setText(qs(c.lan[lan].local_port));
        layout->addWidget(box);
    }
    layout->addWidget(dialog_buttons(this));
}

void UdpTwoLanDialog::accept() {
    UdpTwoLanControls c;
    for (int lan = 0; lan < 2; ++lan)
        c.lan[lan] = {ss(from_[lan]->text()), ss(to_[lan]->text()), ss(port_[lan]->text()), ss(local_[lan]->text())};
    // The dialog takes the input into a local copy, so a refused input leaves copy_ as it was.
    PortSettings taken = copy_;
    if (const auto problem = take_udp_two_lan(c, taken)) {
        op_.message(problem->text, MessageKind::warning);
        // This relies on LinkField order: any field at or after lan2_from belongs to LAN 2. For
        // example, lan2_port gives 1 and lan1_port gives 0.
        const int lan = problem->field >= LinkField::lan2_from ? 1 : 0;
        switch (problem->field) {
        case LinkField::lan1_from:
        case LinkField::lan2_from:
            focus_edit(from_[lan], true);
            break;
        case LinkField::lan1_port:
        case LinkField::lan2_port:
            focus_edit(port_[lan], false);
            break;
        // Every field not listed above focuses the "To" address of that LAN.
        default:
            focus_edit(to_[lan], true);
            break;
        }
        return;
    }
    copy_ = taken;
    QDialog::accept();
}

// The pages here are always the short, non-extended forms. Any mode other than the two TCP modes
// gets a UdpPage.
LinkModeDialog::LinkModeDialog(std::uint8_t mode, PortSettings& copy, Operator& op, QWidget* parent)
    : QDialog(parent), copy_(copy), op_(op) {
    setObjectName(QStringLiteral("linkModeDialog"));
    setWindowTitle(link_mode_text(mode));
    switch (mode) {
    case link_mode::tcp_server: {
        auto* p = new TcpServerPage(false, this);
        p->show_controls(show_tcp_server(copy, false));
        page_ = p;
        break;
    }
    case link_mode::tcp_client: {
        auto* p = new TcpClientPage(false, this);
        p->show_controls(show_tcp_client(copy, false));
        page_ = p;
        break;
    }
    default: {
        auto* p = new UdpPage(this);
        p->show_controls(show_udp(copy));
        page_ = p;
        break;
    }
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(page_);
    layout->addWidget(dialog_buttons(this));
    setMinimumWidth(360);
}

void LinkModeDialog::accept() {
    PortSettings taken = copy_;
    std::optional<LinkProblem> problem;
    // qobject_cast finds out which page kind the constructor built, and the matching take call
    // checks that page into taken.
    if (auto* p = qobject_cast<TcpServerPage*>(page_)) problem = take_tcp_server(p->controls(), taken, false);
    else if (auto* c = qobject_cast<TcpClientPage*>(page_)) problem = take_tcp_client(c->controls(), taken, false);
    else if (auto* u = qobject_cast<UdpPage*>(page_)) problem = take_udp(u->controls(), taken);
    // On a problem the dialog stays open and copy_ is left unchanged.
    if (problem) {
        op_.message(problem->text, MessageKind::warning);
        page_->focus(problem->field);
        return;
    }
    copy_ = taken;
    QDialog::accept();
}

} // namespace nw::gui
