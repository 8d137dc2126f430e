/*
 * Collects an IP address, subnet mask, gateway and model name for a device added by hand. accept
 * keeps the dialog open with a warning until the IP and mask both parse and pass
 * valid_manual_device. It then stores the three addresses for the getters.
 */
#include "dialogs/discovery/add_device_dialog.h"

#include "commands/operator.h"
#include "discovery/manual_device.h"

#include "common/dialog_buttons.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace nw::gui {

AddDeviceDialog::AddDeviceDialog(Operator& op, QWidget* parent) : QDialog(parent), op_(op) {
    setWindowTitle(tr("Add a Device"));
    setObjectName(QStringLiteral("addDeviceDialog"));
    ip_edit_ = new IpAddressEdit(this);
    netmask_edit_ = new IpAddressEdit(this);
    gateway_edit_ = new IpAddressEdit(this);
    model_edit_ = new QLineEdit(this);
    model_edit_->setMaxLength(kModelMax);
    auto* form = new QFormLayout;
    form->addRow(tr("IP address:"), ip_edit_);
    form->addRow(tr("Subnet mask:"), netmask_edit_);
    form->addRow(tr("Gateway:"), gateway_edit_);
    form->addRow(tr("Model name:"), model_edit_);
    QDialogButtonBox* buttons = dialog_buttons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

// The model is cut to kModelMax characters here as well as by the edit's maximum length.
QString AddDeviceDialog::model() const { return model_edit_->text().left(kModelMax); }

void AddDeviceDialog::accept() {
    const auto ip = ip_edit_->address();
    const auto mask = netmask_edit_->address();
    // An empty or unreadable IP or mask fails just like a pair that valid_manual_device refuses.
    if (!ip || !mask || !valid_manual_device(*ip, *mask)) {
        op_.message("Invalid settings of device address !", MessageKind::warning);
        return;
    }
    ip_ = *ip;
    netmask_ = *mask;
    // An empty or unreadable gateway is stored as 0.
    gateway_ = gateway_edit_->address().value_or(0); // the gateway is not checked
    QDialog::accept();
}

} // namespace nw::gui
