// CExportDeviceSettingsDlg and CImportDeviceSettingsDlg: what a device holds and where to save
// it; a settings file and whether to apply it to the other selected devices of its model.
#pragma once

#include "commands/settings_file.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace nw {
class Operator;
}

namespace nw::gui {

class SettingsView;

// answer() reads the widgets at the moment it is called; the accessors expose the child widgets so
// other code can read or drive them.
class ExportSettingsDialog : public QDialog {
    Q_OBJECT
public:
    ExportSettingsDialog(const ExportPrompt& prompt, Operator& op, QWidget* parent = nullptr);

    ExportAnswer answer() const;
    void accept() override;

    SettingsView* view() const { return view_; }
    QLineEdit* path_edit() const { return path_; }
    QPushButton* refresh_button() const { return refresh_; }
    QCheckBox* save_all_check() const { return save_all_; }
    QRadioButton* popup_radio() const { return popup_; }
    QRadioButton* auto_name_radio() const { return auto_name_; }

private:
    void browse();
    void save_all_toggled(bool on);

    // A copy of the prompt; the Refresh handler later calls its refresh_port.
    ExportPrompt prompt_;
    // Held by reference, so the Operator must outlive the dialog; accept uses it to ask about
    // overwriting and to warn.
    Operator& op_;
    SettingsView* view_;
    QLineEdit* path_;
    QPushButton* refresh_;
    QCheckBox* save_all_;
    QRadioButton* popup_;
    QRadioButton* auto_name_;
};

class ImportSettingsDialog : public QDialog {
    Q_OBJECT
public:
    ImportSettingsDialog(const ImportPrompt& prompt, Operator& op, QWidget* parent = nullptr);

    ImportAnswer answer() const;
    void accept() override;

    SettingsView* view() const { return view_; }
    QLineEdit* path_edit() const { return path_; }
    QLabel* model_label() const { return model_; }
    QCheckBox* apply_all_check() const { return apply_all_; }
    QCheckBox* popup_check() const { return popup_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void browse();
    void read_file();

    ImportPrompt prompt_;
    Operator& op_;
    // The settings read from the current path; reset on each path edit and filled only when the
    // path names a regular file.
    std::optional<SettingsFile> file_;
    SettingsView* view_;
    QLabel* model_;
    QLineEdit* path_;
    QCheckBox* apply_all_;
    QCheckBox* popup_;
    // Set by the first show that opens the file dialog, so it opens at most once per dialog.
    bool browsed_at_start_ = false;
};

// The two dialogs as the export and import commands' forms.
class QtSettingsFileForms : public Form<ExportPrompt>, public Form<ImportPrompt> {
public:
    QtSettingsFileForms(Operator& op, QWidget* parent) : op_(op), parent_(parent) {}
    std::optional<ExportAnswer> ask(const ExportPrompt& prompt) override;
    std::optional<ImportAnswer> ask(const ImportPrompt& prompt) override;
    // Registers this one object under both prompt types it answers.
    void provide_to(FormSet& forms) {
        forms.provide<ExportPrompt>(*this);
        forms.provide<ImportPrompt>(*this);
    }

private:
    // Held by reference and passed to each dialog that ask builds.
    Operator& op_;
    QWidget* parent_;
};

} // namespace nw::gui
