// CDownloadfromDiskDlg: which firmware file goes to the device (kernel or AP) and whether to every
// selected device; the reminder after a successful download; and the table of every device's
// result at the end of a download to several devices.
#pragma once

#include "commands/firmware.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace nw {
class Operator;
}

namespace nw::gui {

class RemindWindow;

class FirmwareDownloadDialog : public QDialog {
    Q_OBJECT
  public:
    FirmwareDownloadDialog(const FirmwareDownloadPrompt& prompt, Operator& op, QWidget* parent = nullptr);

    FirmwareDialogAnswer answer() const;
    void accept() override;

    QLineEdit* kernel_edit() const { return kernel_path_; }
    QLineEdit* ap_edit() const { return ap_path_; }
    QPushButton* kernel_browse() const { return kernel_browse_; }
    QPushButton* ap_browse() const { return ap_browse_; }
    QRadioButton* kernel_radio() const { return kernel_; }
    QRadioButton* ap_radio() const { return ap_; }
    QCheckBox* apply_all_check() const { return apply_all_; }
    QCheckBox* report_check() const { return report_; }
    QLabel* versions_label() const { return versions_; }

  private:
    void choose(bool kernel);
    void browse(QLineEdit* edit);

    FirmwareDownloadPrompt prompt_;
    Operator& op_;
    QLabel* versions_;
    QRadioButton* kernel_;
    QRadioButton* ap_;
    QLineEdit* kernel_path_;
    QLineEdit* ap_path_;
    QPushButton* kernel_browse_;
    QPushButton* ap_browse_;
    QCheckBox* apply_all_;
    QCheckBox* report_;
};

// Every device's result of a download to several devices, in walk order.
class FirmwareResultsDialog : public QDialog {
    Q_OBJECT
  public:
    FirmwareResultsDialog(const std::vector<FirmwareDeviceResult>& results, QWidget* parent = nullptr);
    QTableWidget* table() const { return table_; }

  private:
    QTableWidget* table_;
};

// CRemindDownloadDialog: "The device (model, IP:a.b.c.d) has been upgraded firmware.", modeless,
// centred over its owner, which keeps it until it is closed.
RemindWindow* show_firmware_reminder(const DeviceRecord& device, QWidget* owner);

// The dialog as the firmware command's form.
class QtFirmwareForms : public Form<FirmwareDownloadPrompt> {
  public:
    QtFirmwareForms(Operator& op, QWidget* parent) : op_(op), parent_(parent) {}
    std::optional<FirmwareDialogAnswer> ask(const FirmwareDownloadPrompt& prompt) override;
    void provide_to(FormSet& forms) { forms.provide<FirmwareDownloadPrompt>(*this); }

  private:
    Operator& op_;
    QWidget* parent_;
};

} // namespace nw::gui
