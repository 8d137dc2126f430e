// "WiFi Regulartory Domain": the operation area of a WDS link, one of four regulatory domains.
#pragma once

#include "commands/linkora.h"

#include <QDialog>

class QComboBox;

namespace nw::gui {

class OperationAreaDialog : public QDialog {
    Q_OBJECT
  public:
    OperationAreaDialog(int current, QWidget* parent = nullptr);
    int area() const;
    QComboBox* combo() const { return combo_; }

  private:
    QComboBox* combo_;
};

// The dialog as the Linkora command's form.
class QtOperationAreaForm : public Form<OperationAreaPrompt> {
  public:
    explicit QtOperationAreaForm(QWidget* parent) : parent_(parent) {}
    std::optional<int> ask(const OperationAreaPrompt& prompt) override;

  private:
    QWidget* parent_;
};

} // namespace nw::gui
