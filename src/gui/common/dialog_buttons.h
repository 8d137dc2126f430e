#pragma once

#include <QString>

class QDialog;
class QDialogButtonBox;

namespace nw::gui {

// The accept button (default) and the cancel button of a dialog, wired to accept() and reject().
// Without texts they read "&OK" and "&Cancel".
QDialogButtonBox* dialog_buttons(QDialog* dialog, const QString& accept_text = {}, const QString& cancel_text = {});

} // namespace nw::gui
