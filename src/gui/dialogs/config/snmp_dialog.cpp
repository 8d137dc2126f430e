/*
 * Asks for a device's SNMP name, location and contact in a modal dialog and returns them through
 * QtSnmpForm. accept hands the answer to the prompt's check. A refusal shows a warning, selects
 * and focuses the named edit, and keeps the dialog open. Only an answer that passes is stored and
 * the dialog closed.
 */
#include "dialogs/config/snmp_dialog.h"

#include "common/dialog_buttons.h"
#include "common/text.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace nw::gui {

SnmpDialog::SnmpDialog(const SnmpPrompt& prompt, Operator& op, QWidget* parent)
    : QDialog(parent), prompt_(prompt), op_(op) {
    setObjectName(QStringLiteral("snmpSettingDialog"));
    setWindowTitle(tr("SNMP Setting"));
    std::vector<std::string> args{prompt.model};
    // The caption's arguments are the model followed by the four octets of the IP. An IP that does
    // not parse gives four zero octets.
    for (std::uint8_t o : ipv4_octets(parse_ipv4(prompt.ip).value_or(0))) args.push_back(std::to_string(o));
    auto* caption = new QLabel(ui(OperatorText(snmp_text::caption, args)), this);
    caption->setWordWrap(true);

    name_ = new QLineEdit(qs(prompt.initial.name), this);
    location_ = new QLineEdit(qs(prompt.initial.location), this);
    contact_ = new QLineEdit(qs(prompt.initial.contact), this);
    apply_ = new QCheckBox(tr("Apply for all selected devices"), this);
    // The box can only be ticked when more than one device is selected.
    apply_->setEnabled(prompt.selected_count > 1);

    auto* form = new QFormLayout;
    form->addRow(tr("Name:"), name_);
    form->addRow(tr("Location:"), location_);
    form->addRow(tr("Contact:"), contact_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addLayout(form);
    layout->addWidget(apply_);
    layout->addWidget(dialog_buttons(this));
    setMinimumWidth(420);
    name_->setFocus();
}

void SnmpDialog::accept() {
    SnmpAnswer a;
    a.name = ss(name_->text());
    a.location = ss(location_->text());
    a.contact = ss(contact_->text());
    a.apply_to_all = apply_->isChecked();
    if (const auto problem = prompt_.check(a)) {
        op_.message(problem->text, MessageKind::warning);
        // Any field other than name or location maps to the contact edit.
        QLineEdit* e = problem->field == SnmpField::name       ? name_
                       : problem->field == SnmpField::location ? location_
                                                               : contact_;
        e->setFocus();
        e->selectAll();
        return;
    }
    answer_ = a;
    QDialog::accept();
}

std::optional<SnmpAnswer> QtSnmpForm::ask(const SnmpPrompt& prompt) {
    SnmpDialog dialog(prompt, op_, parent_);
    // Cancel or close gives nullopt. Otherwise the answer stored by a passing accept is returned.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.answer();
}

} // namespace nw::gui
