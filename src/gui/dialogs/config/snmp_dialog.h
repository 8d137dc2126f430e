// "SNMP Setting" (CSNMPSettingsDlg): the SNMP name, location and contact of a device, and "Apply for
// all selected devices". Its OK rules are the command's (the prompt's check): the text in error is
// named, selected and focused, and the dialog stays open.
#pragma once

#include "commands/forms.h"
#include "commands/snmp.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace nw::gui {

class SnmpDialog : public QDialog {
    Q_OBJECT
public:
    SnmpDialog(const SnmpPrompt& prompt, Operator& op, QWidget* parent = nullptr);

    const SnmpAnswer& answer() const { return answer_; }
    QLineEdit* name_edit() const { return name_; }
    QLineEdit* location_edit() const { return location_; }
    QLineEdit* contact_edit() const { return contact_; }
    QCheckBox* apply_check() const { return apply_; }

    void accept() override;

private:
    SnmpPrompt prompt_;
    Operator& op_;
    SnmpAnswer answer_;
    QLineEdit* name_;
    QLineEdit* location_;
    QLineEdit* contact_;
    QCheckBox* apply_;
};

class QtSnmpForm : public Form<SnmpPrompt> {
public:
    QtSnmpForm(Operator& op, QWidget* parent) : op_(op), parent_(parent) {}
    std::optional<SnmpAnswer> ask(const SnmpPrompt& prompt) override;

private:
    Operator& op_;
    QWidget* parent_;
};

} // namespace nw::gui
