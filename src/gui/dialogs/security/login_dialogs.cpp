/*
 * Dialogs for the security commands: log in or authorize, log out, and change the password. Each
 * has an Apply for all selected devices box, enabled only when more than one device is selected.
 * The login and password dialogs build an answer on OK and pass it to the prompt's check. On a
 * problem they show a warning and stay open, and only an answer that passes is stored in answer_.
 * QtSecurityForms runs each dialog modally and returns nullopt on cancel; otherwise it returns the
 * stored answer or, for logout, the state of the apply box.
 */
#include "dialogs/security/login_dialogs.h"

#include "common/text.h"
#include "common/dialog_buttons.h"
#include "common/address.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace nw::gui {

namespace {

QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Blanks, tabs and asterisks around a typed password are not part of it.
QString trimmed_password(const QString& text) {
    // Only the ends are stripped: " **ab c* " gives "ab c", and text made only of blanks, tabs and
    // asterisks gives an empty string.
    auto strip = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('*'); };
    qsizetype b = 0, e = text.size();
    while (b < e && strip(text[b])) ++b;
    while (e > b && strip(text[e - 1])) --e;
    return text.mid(b, e - b);
}

} // namespace

LoginDialog::LoginDialog(const LoginPrompt& prompt, Operator& op, QWidget* parent)
    : QDialog(parent), prompt_(prompt), op_(op) {
    setObjectName(prompt.authorize ? QStringLiteral("authorizeDialog") : QStringLiteral("loginDialog"));
    setWindowTitle(prompt.authorize ? tr("Authorize") : tr("Login"));
    const QString text = prompt.authorize
                             ? tr("You must be authorized by this device before doing this operation.\r\n\n***Note: For "
                                  "some operations the device may be restarted. Please wait a moment !!!")
                             : tr("Enter a user name and password to login to this device.\nNote: This function is "
                                  "only available for the standard Serial Server.");
    user_ = new QLineEdit(qs(prompt.user_name), this);
    // The user name comes from the prompt and cannot be edited here, but it is still read into the
    // answer at OK.
    user_->setEnabled(false);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    apply_ = new QCheckBox(tr("Apply for all selected devices"), this);
    // With a single device selected the box stays disabled and unticked, so apply_to_all is false.
    apply_->setEnabled(prompt.selected_count > 1);
    auto* form = new QFormLayout;
    form->addRow(tr("Device:"), new QLabel(QStringLiteral("%1   IP:%2").arg(qs(prompt.model), qs(prompt.ip)), this));
    form->addRow(tr("User Name:"), user_);
    form->addRow(tr("Password:"), password_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wrapped(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this));
    layout->addLayout(form);
    layout->addWidget(apply_);
    layout->addWidget(dialog_buttons(this, prompt.authorize ? tr("&Authorize") : tr("&Login"), tr("&Cancel")));
    setMinimumWidth(420);
    // Focus starts on the password, the only field that can be edited.
    password_->setFocus();
}

void LoginDialog::accept() {
    // The limits are the record's byte fields: what is typed is counted as it will be sent.
    LoginAnswer answer;
    answer.user_name = ss(user_->text());
    answer.password = ss(password_->text());
    answer.apply_to_all = apply_->isChecked();
    // The problem is only shown: the password keeps its text and the focus does not move.
    if (const auto problem = prompt_.check(answer)) {
        op_.message(*problem, MessageKind::warning);
        return;
    }
    answer_ = answer;
    QDialog::accept();
}

LogoutDialog::LogoutDialog(const LogoutPrompt& prompt, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("logoutDialog"));
    setWindowTitle(tr("Logout"));
    const auto b = ipv4_octets(parse_ipv4(prompt.ip).value_or(0));
    const QString text = tr("Do you really want to logout from this device (%1, IP:%2.%3.%4.%5)?")
                             .arg(qs(prompt.model))
                             .arg(b[0])
                             .arg(b[1])
                             .arg(b[2])
                             .arg(b[3]);
    apply_ = new QCheckBox(tr("Apply for all selected devices"), this);
    apply_->setEnabled(prompt.selected_count > 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wrapped(text, this));
    layout->addWidget(apply_);
    layout->addWidget(dialog_buttons(this, tr("Log&out"), tr("&Cancel")));
    setMinimumWidth(380);
}

bool LogoutDialog::apply_to_all() const { return apply_->isChecked(); }

PasswordDialog::PasswordDialog(const PasswordPrompt& prompt, Operator& op, QWidget* parent)
    : QDialog(parent), prompt_(prompt), op_(op) {
    setObjectName(QStringLiteral("passwordDialog"));
    setWindowTitle(tr("Change Password"));
    const auto b = ipv4_octets(parse_ipv4(prompt.ip).value_or(0));
    const QString text = tr("To change your device (%1, IP:%2.%3.%4.%5) password, please provide the following "
                            "information and then click OK.")
                             .arg(qs(prompt.model))
                             .arg(b[0])
                             .arg(b[1])
                             .arg(b[2])
                             .arg(b[3]);
    // If the old password field still holds kUntouchedOld at OK, the answer marks the old password
    // as the login password and leaves old_password empty.
    old_ = new QLineEdit(QString::fromLatin1(kUntouchedOld), this);
    new_ = new QLineEdit(this);
    verify_ = new QLineEdit(this);
    for (QLineEdit* e : {old_, new_, verify_}) e->setEchoMode(QLineEdit::Password);
    apply_ = new QCheckBox(tr("Apply for all selected devices"), this);
    apply_->setEnabled(prompt.selected_count > 1);
    auto* form = new QFormLayout;
    form->addRow(tr("Old Password:"), old_);
    form->addRow(tr("New Password:"), new_);
    form->addRow(tr("Verified Password:"), verify_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wrapped(text, this));
    layout->addLayout(form);
    layout->addWidget(apply_);
    layout->addWidget(dialog_buttons(this));
    setMinimumWidth(420);
}

void PasswordDialog::accept() {
    // New and verified passwords must match exactly, without trimming, before the prompt's check
    // is asked at all.
    if (new_->text() != verify_->text()) {
        op_.message(security_text::passwords_differ, MessageKind::warning);
        verify_->selectAll();
        verify_->setFocus();
        return;
    }
    PasswordAnswer answer;
    answer.old_is_login_password = old_->text() == QLatin1String(kUntouchedOld);
    // Only a typed old password is trimmed of blanks, tabs and asterisks; the new one is taken as
    // typed.
    answer.old_password = answer.old_is_login_password ? std::string() : ss(trimmed_password(old_->text()));
    answer.new_password = ss(new_->text());
    answer.apply_to_all = apply_->isChecked();
    if (const auto problem = prompt_.check(answer)) {
        op_.message(*problem, MessageKind::warning);
        // Any check problem selects the new password field.
        new_->selectAll();
        new_->setFocus();
        return;
    }
    answer_ = answer;
    QDialog::accept();
}

std::optional<LoginAnswer> QtSecurityForms::ask(const LoginPrompt& prompt) {
    LoginDialog dialog(prompt, op_, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.answer();
}

std::optional<bool> QtSecurityForms::ask(const LogoutPrompt& prompt) {
    LogoutDialog dialog(prompt, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // An accepted logout returns whether to apply it to all devices, so false still means logging
    // out of this one device.
    return dialog.apply_to_all();
}

std::optional<PasswordAnswer> QtSecurityForms::ask(const PasswordPrompt& prompt) {
    PasswordDialog dialog(prompt, op_, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.answer();
}

} // namespace nw::gui
