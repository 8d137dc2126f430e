// "Network Setting": a device's address, mask, gateway, DHCP use and host name, with "IP address 2:"
// for the two-address model. Its OK rules are the command's (the prompt's check); a refused form
// is shown, its field selected, and the dialog stays open.
#pragma once

#include "commands/forms.h"
#include "commands/network_settings.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace nw::gui {

class IpAddressEdit;

class NetworkSettingsDialog : public QDialog {
    Q_OBJECT
public:
    NetworkSettingsDialog(const NetworkSettingsPrompt& prompt, Operator& op, QWidget* parent = nullptr);

    // The form as accepted.
    const NetworkForm& form() const { return form_; }

    IpAddressEdit* ip_edit() const { return ip_; }
    IpAddressEdit* netmask_edit() const { return netmask_; }
    IpAddressEdit* gateway_edit() const { return gateway_; }
    QCheckBox* dhcp_check() const { return dhcp_; }
    QLineEdit* host_name_edit() const { return host_name_; }
    IpAddressEdit* ip2_edit() const { return ip2_; } // nullptr in the one-address form

    void accept() override;

private:
    NetworkForm typed() const;
    void update_fields();
    QLineEdit* field(NetworkField f) const;

    NetworkSettingsPrompt prompt_;
    Operator& op_;
    NetworkForm form_;
    IpAddressEdit* ip_;
    IpAddressEdit* netmask_;
    IpAddressEdit* gateway_;
    IpAddressEdit* ip2_ = nullptr;
    QCheckBox* dhcp_;
    QLineEdit* host_name_;
};

class QtNetworkForm : public Form<NetworkSettingsPrompt> {
public:
    QtNetworkForm(Operator& op, QWidget* parent) : op_(op), parent_(parent) {}
    std::optional<NetworkForm> ask(const NetworkSettingsPrompt& prompt) override;

private:
    Operator& op_;
    QWidget* parent_;
};

} // namespace nw::gui
