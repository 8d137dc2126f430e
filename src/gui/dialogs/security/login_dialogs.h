// CLoginDlg (its Login and Authorize forms), CLogoutDlg and CPasswordDlg.
#pragma once

#include "commands/forms.h"
#include "commands/login_commands.h"

#include <QDialog>

// Forward declarations are enough here, since the dialogs only hold pointers to these widgets.
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace nw::gui {

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(const LoginPrompt& prompt, Operator& op, QWidget* parent = nullptr);
    LoginAnswer answer() const { return answer_; }
    QLineEdit* user_edit() const { return user_; }
    QLineEdit* password_edit() const { return password_; }
    QCheckBox* apply_check() const { return apply_; }
    void accept() override;

private:
    LoginPrompt prompt_;
    // Held by reference, so the Operator passed in must outlive the dialog.
    Operator& op_;
    LoginAnswer answer_;
    QLineEdit* user_;
    QLineEdit* password_;
    QCheckBox* apply_;
};

class LogoutDialog : public QDialog {
    Q_OBJECT
public:
    LogoutDialog(const LogoutPrompt& prompt, QWidget* parent = nullptr);
    bool apply_to_all() const;
    QCheckBox* apply_check() const { return apply_; }

private:
    QCheckBox* apply_;
};

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    // Public so that other code can compare against the same eight-blank text.
    static constexpr const char* kUntouchedOld = "        "; // eight blanks

    PasswordDialog(const PasswordPrompt& prompt, Operator& op, QWidget* parent = nullptr);
    PasswordAnswer answer() const { return answer_; }
    QLineEdit* old_edit() const { return old_; }
    QLineEdit* new_edit() const { return new_; }
    QLineEdit* verify_edit() const { return verify_; }
    QCheckBox* apply_check() const { return apply_; }
    void accept() override;

private:
    PasswordPrompt prompt_;
    // Held by reference, so the Operator must outlive the dialog.
    Operator& op_;
    PasswordAnswer answer_;
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* verify_;
    QCheckBox* apply_;
};

// The three dialogs as the commands' forms.
class QtSecurityForms : public Form<LoginPrompt>, public Form<LogoutPrompt>, public Form<PasswordPrompt> {
public:
    // Stores the Operator by reference and the parent pointer without taking ownership of either.
    QtSecurityForms(Operator& op, QWidget* parent) : op_(op), parent_(parent) {}
    std::optional<LoginAnswer> ask(const LoginPrompt& prompt) override;
    std::optional<bool> ask(const LogoutPrompt& prompt) override;
    std::optional<PasswordAnswer> ask(const PasswordPrompt& prompt) override;
    // Registers this single object under each of the three prompt types, one for each ask
    // overload.
    void provide_to(FormSet& forms) {
        forms.provide<LoginPrompt>(*this);
        forms.provide<LogoutPrompt>(*this);
        forms.provide<PasswordPrompt>(*this);
    }

private:
    Operator& op_;
    QWidget* parent_;
};

} // namespace nw::gui
