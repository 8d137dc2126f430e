/*
 * A modal dialog that offers each entry of kOperationAreas in a combo box, and the form that runs
 * it and returns the chosen index, or nothing on Cancel.
 */
#include "dialogs/tools/operation_area_dialog.h"

#include "common/dialog_buttons.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace nw::gui {

OperationAreaDialog::OperationAreaDialog(int current, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("operationAreaDialog"));
    setWindowTitle(tr("WiFi Regulartory Domain"));
    auto* label = new QLabel(tr("Select Complying Domain :"), this);
    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("operationArea"));
    for (const char* area : kOperationAreas)
        combo_->addItem(QString::fromLatin1(area));
    // An out-of-range current is clamped, e.g. -1 selects the first entry and any value past the
    // end selects the last.
    combo_->setCurrentIndex(std::clamp(current, 0, kOperationAreaCount - 1));
    label->setBuddy(combo_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(combo_);
    layout->addWidget(dialog_buttons(this));
    setMinimumWidth(300);
}

int OperationAreaDialog::area() const {
    // The index into kOperationAreas, since the items were added in that order.
    return combo_->currentIndex();
}

std::optional<int> QtOperationAreaForm::ask(const OperationAreaPrompt& prompt) {
    OperationAreaDialog dialog(prompt.current, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.area();
}

} // namespace nw::gui
