/*
 * Builds the button box for a dialog; both buttons are parented to the dialog, and their roles
 * decide which of the box's signals each one fires.
 */
#include "common/dialog_buttons.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace nw::gui {

QDialogButtonBox* dialog_buttons(QDialog* dialog, const QString& accept_text, const QString& cancel_text) {
    auto* box = new QDialogButtonBox(dialog);
    // An empty text falls back to the translated default, and the default flag lets Enter accept
    // the dialog.
    auto* ok = new QPushButton(accept_text.isEmpty() ? QCoreApplication::translate("nw", "&OK") : accept_text, dialog);
    ok->setDefault(true);
    box->addButton(ok, QDialogButtonBox::AcceptRole);
    box->addButton(new QPushButton(cancel_text.isEmpty() ? QCoreApplication::translate("nw", "&Cancel") : cancel_text,
                                   dialog),
                   QDialogButtonBox::RejectRole);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

} // namespace nw::gui
