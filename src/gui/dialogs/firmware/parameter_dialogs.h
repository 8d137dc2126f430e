// CParameterDownloadDlg (which parameter file goes to the device) and CFtpLoginDlg in its
// "Authorize" form (the device's FTP user name and password). While the file goes out the
// command's progress dialog shows the waiting text ("... the device is erasing flash").
#pragma once

#include "commands/parameter.h"

#include <QDialog>

class QLineEdit;

namespace nw {
class Operator;
}

namespace nw::gui {

class ParameterFileDialog : public QDialog {
    Q_OBJECT
  public:
    ParameterFileDialog(const ParameterFilePrompt& prompt, Operator& op, QWidget* parent = nullptr);
    std::string answer() const;
    void accept() override;
    QLineEdit* path_edit() const { return path_; }

  private:
    void browse();

    ParameterFilePrompt prompt_;
    Operator& op_;
    QLineEdit* path_;
};

class FtpLoginDialog : public QDialog {
    Q_OBJECT
  public:
    FtpLoginDialog(const FtpLoginPrompt& prompt, Operator& op, QWidget* parent = nullptr);
    FtpLoginAnswer answer() const;
    void accept() override;
    QLineEdit* user_edit() const { return user_; }
    QLineEdit* password_edit() const { return password_; }

  private:
    FtpLoginPrompt prompt_;
    Operator& op_;
    QLineEdit* user_;
    QLineEdit* password_;
};

class QtParameterForms : public Form<ParameterFilePrompt>, public Form<FtpLoginPrompt> {
  public:
    QtParameterForms(Operator& op, QWidget* parent) : op_(op), parent_(parent) {}
    std::optional<std::string> ask(const ParameterFilePrompt& prompt) override;
    std::optional<FtpLoginAnswer> ask(const FtpLoginPrompt& prompt) override;
    void provide_to(FormSet& forms) {
        forms.provide<ParameterFilePrompt>(*this);
        forms.provide<FtpLoginPrompt>(*this);
    }

  private:
    Operator& op_;
    QWidget* parent_;
};

} // namespace nw::gui
