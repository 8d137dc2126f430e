// "Add a Device": a device entered by hand.
#pragma once

#include "common/ip_address_edit.h"

#include <QDialog>

class QLineEdit;

namespace nw {
class Operator;
}

namespace nw::gui {

// Read ip, netmask and gateway only after exec returns Accepted. Before that they still hold 0.
class AddDeviceDialog : public QDialog {
    Q_OBJECT
public:
    // This is both the model edit's maximum length and the length model() trims to.
    static constexpr int kModelMax = 16;

    explicit AddDeviceDialog(Operator& op, QWidget* parent = nullptr);

    Ipv4 ip() const { return ip_; }
    Ipv4 netmask() const { return netmask_; }
    Ipv4 gateway() const { return gateway_; }
    QString model() const;

    IpAddressEdit* ip_edit() const { return ip_edit_; }
    IpAddressEdit* netmask_edit() const { return netmask_edit_; }
    IpAddressEdit* gateway_edit() const { return gateway_edit_; }
    QLineEdit* model_edit() const { return model_edit_; }

    void accept() override;

private:
    Operator& op_;
    // These stay 0 until an accept passes, and are written together in that accept.
    Ipv4 ip_ = 0, netmask_ = 0, gateway_ = 0;
    IpAddressEdit* ip_edit_;
    IpAddressEdit* netmask_edit_;
    IpAddressEdit* gateway_edit_;
    QLineEdit* model_edit_;
};

} // namespace nw::gui
