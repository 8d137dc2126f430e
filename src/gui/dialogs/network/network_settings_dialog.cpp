/*
 * The Network Setting dialog fills its fields from the prompt's initial values. It adds an IP
 * address 2 row only for a two-address prompt, and it disables the address fields while DHCP is
 * ticked. On OK, typed collects the fields into a NetworkForm and the prompt's check judges it. A
 * problem is shown and the focus moves to the field it names. Only a form that passes is stored in
 * form_, which QtNetworkForm returns after exec.
 */
#include "dialogs/network/network_settings_dialog.h"

#include "common/text.h"
#include "commands/network_settings.h"
#include "common/dialog_buttons.h"
#include "common/ip_address_edit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace nw::gui {

NetworkSettingsDialog::NetworkSettingsDialog(const NetworkSettingsPrompt& prompt, Operator& op, QWidget* parent)
    : QDialog(parent), prompt_(prompt), op_(op) {
    setObjectName(prompt.two_address ? QStringLiteral("networkSettingDialog2") : QStringLiteral("networkSettingDialog"));
    setWindowTitle(tr("Network Setting"));
    std::vector<std::string> args{prompt.model};
    for (std::uint8_t o : ipv4_octets(parse_ipv4(prompt.ip).value_or(0))) args.push_back(std::to_string(o));
    auto* caption = new QLabel(ui(OperatorText(network_text::caption, args)), this);
    caption->setWordWrap(true);

    ip_ = new IpAddressEdit(this);
    netmask_ = new IpAddressEdit(this);
    gateway_ = new IpAddressEdit(this);
    dhcp_ = new QCheckBox(tr("DHCP (Obtain an IP automatically)"), this);
    host_name_ = new QLineEdit(this);
    ip_->setText(qs(prompt.initial.ip));
    netmask_->setText(qs(prompt.initial.netmask));
    gateway_->setText(qs(prompt.initial.gateway));
    dhcp_->setChecked(prompt.initial.dhcp);
    host_name_->setText(qs(prompt.initial.host_name));

    auto* form = new QFormLayout;
    form->addRow(tr("IP address:"), ip_);
    if (prompt.two_address) {
        ip2_ = new IpAddressEdit(this);
        ip2_->setText(qs(prompt.initial.ip2));
        form->addRow(tr("IP address 2:"), ip2_);
    }
    form->addRow(tr("Subnet mask:"), netmask_);
    form->addRow(tr("Gateway:"), gateway_);
    form->addRow(QString(), dhcp_);
    form->addRow(tr("Host name:"), host_name_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addLayout(form);
    layout->addWidget(dialog_buttons(this));
    setMinimumWidth(400);
    connect(dhcp_, &QCheckBox::toggled, this, [this] { update_fields(); });
    update_fields();
}

void NetworkSettingsDialog::update_fields() {
    const bool manual = !dhcp_->isChecked();
    // ip2_ stays null in the one-address form, and the null check skips it; the host name stays
    // editable in both cases.
    for (QLineEdit* e : {static_cast<QLineEdit*>(ip_), static_cast<QLineEdit*>(netmask_), static_cast<QLineEdit*>(gateway_),
                         static_cast<QLineEdit*>(ip2_)})
        if (e) e->setEnabled(manual);
}

NetworkForm NetworkSettingsDialog::typed() const {
    NetworkForm f;
    f.ip = ss(ip_->text());
    f.netmask = ss(netmask_->text());
    f.gateway = ss(gateway_->text());
    f.dhcp = dhcp_->isChecked();
    f.host_name = ss(host_name_->text());
    if (ip2_) f.ip2 = ss(ip2_->text());
    return f;
}

// Maps the field named by a check problem to its edit; none, and ip2 in the one-address form, give
// null, and then only the message is shown.
QLineEdit* NetworkSettingsDialog::field(NetworkField f) const {
    switch (f) {
    case NetworkField::ip:
        return ip_;
    case NetworkField::netmask:
        return netmask_;
    case NetworkField::gateway:
        return gateway_;
    case NetworkField::host_name:
        return host_name_;
    case NetworkField::ip2:
        return ip2_;
    case NetworkField::none:
        break;
    }
    return nullptr;
}

void NetworkSettingsDialog::accept() {
    const NetworkForm f = typed();
    {
        if (const auto problem = prompt_.check(f)) {
            op_.message(problem->text, MessageKind::warning);
            if (QLineEdit* e = field(problem->field)) {
                e->setFocus();
                if (problem->field == NetworkField::ip) {
                    // The first byte of the address.
                    const qsizetype dot = e->text().indexOf(QLatin1Char('.'));
                    e->setSelection(0, dot < 0 ? e->text().size() : dot);
                } else {
                    e->selectAll();
                }
            }
            return;
        }
    }
    // form_ is written only here, after the check passes, so form() holds a default NetworkForm
    // until then.
    form_ = f;
    QDialog::accept();
}

std::optional<NetworkForm> QtNetworkForm::ask(const NetworkSettingsPrompt& prompt) {
    NetworkSettingsDialog dialog(prompt, op_, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.form();
}

} // namespace nw::gui
