/*
 * Qt dialogs for the parameter command: one picks the parameter file to download to a device, the
 * other takes the device's FTP user name and password. Each dialog copies its prompt, fills its
 * fields from it, and on OK passes the typed answer to the prompt's check. A problem is shown
 * through the Operator and the dialog stays open; otherwise QDialog::accept closes it.
 * QtParameterForms::ask builds the dialog on the stack, runs it with exec and reads answer() only
 * after acceptance, returning nullopt on cancel.
 */
#include "dialogs/firmware/parameter_dialogs.h"

#include "common/dialog_buttons.h"
#include "common/fixed_text.h"
#include "common/text.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace nw::gui {

ParameterFileDialog::ParameterFileDialog(const ParameterFilePrompt& prompt, Operator& op, QWidget* parent)
    : QDialog(parent), prompt_(prompt), op_(op) {
    setObjectName(QStringLiteral("parameterFileDialog"));
    setWindowTitle(tr("Download Parameter File from Disk"));
    auto* intro = new QLabel(
        qs(OperatorText(
               ss(tr("Please select a parameter file from the disk, and then download it to the device  %s "
                     "(%d.%d.%d.%d).")),
               device_text_args(prompt_.device))
               .render()),
        this);
    intro->setWordWrap(true);
    path_ = new QLineEdit(qs(prompt_.path), this);
    // The field is at least 60 widths of an 'x' in its own font.
    path_->setMinimumWidth(path_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 60);
    auto* browse_button = new QPushButton(QStringLiteral("..."), this);
    browse_button->setFixedWidth(browse_button->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    auto* row = new QHBoxLayout;
    row->addWidget(path_, 1);
    row->addWidget(browse_button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(row);
    layout->addWidget(dialog_buttons(this));
    connect(browse_button, &QPushButton::clicked, this, [this] { browse(); });
}

void ParameterFileDialog::browse() {
    QString start = path_->text();
    // A path that ends in a slash or backslash is a folder, so ".par" is appended to start the
    // file dialog inside it with that name filled in; e.g. "C:\cfg\" starts as "C:\cfg\.par".
    if (start.endsWith(QLatin1Char('/')) || start.endsWith(QLatin1Char('\\')))
        start += QStringLiteral(".par");
    QFileDialog dialog(this, windowTitle(), start, tr("Downloaded Parameter Format (*.par);;All files (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        path_->setText(dialog.selectedFiles().front());
}

std::string ParameterFileDialog::answer() const {
    // Surrounding whitespace is dropped, so the path that is checked and returned has no leading
    // or trailing blanks.
    return ss(path_->text().trimmed());
}

void ParameterFileDialog::accept() {
    const std::string path = answer();
    // The path is remembered before it is checked, so the callback also sees paths that are then
    // refused; an empty callback is skipped.
    if (prompt_.remember) prompt_.remember(path);
    // A present problem text refuses the path: it is shown as an error, the field is selected for
    // retyping, and the dialog stays open.
    if (const auto problem = prompt_.check(path)) {
        op_.message(*problem, MessageKind::error);
        path_->setFocus();
        path_->selectAll();
        return;
    }
    QDialog::accept();
}

FtpLoginDialog::FtpLoginDialog(const FtpLoginPrompt& prompt, Operator& op, QWidget* parent)
    : QDialog(parent), prompt_(prompt), op_(op) {
    setObjectName(QStringLiteral("ftpLoginDialog"));
    setWindowTitle(tr("Authorize"));
    const DeviceRecord& d = prompt_.device;
    auto* text =
        new QLabel(tr("You must be authorized by this device before doing this operation.\r\n\n***Note: For "
                      "some operations the device may be restarted. Please wait a moment !!!")
                       .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                   this);
    text->setWordWrap(true);
    // bounded_text is given each record field's full byte size as its limit.
    user_ = new QLineEdit(qs(bounded_text(d.user_name, sizeof d.user_name)), this);
    password_ = new QLineEdit(qs(bounded_text(d.password, sizeof d.password)), this);
    password_->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(tr("Device:"),
                 new QLabel(QStringLiteral("%1   IP:%2")
                                .arg(qs(bounded_text(d.model, sizeof d.model)), qs(format_ipv4(d.ip))),
                            this));
    form->addRow(tr("User Name:"), user_);
    form->addRow(tr("Password:"), password_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(form);
    layout->addWidget(dialog_buttons(this, tr("&Authorize"), tr("&Cancel")));
    setMinimumWidth(420);
    (user_->text().isEmpty() ? user_ : password_)->setFocus();
}

FtpLoginAnswer FtpLoginDialog::answer() const {
    return {ss(user_->text()), ss(password_->text())};
}

void FtpLoginDialog::accept() {
    // A refused login is shown as a warning, no field is selected, and the dialog just stays open.
    if (const auto problem = prompt_.check(answer())) {
        op_.message(*problem, MessageKind::warning);
        return;
    }
    QDialog::accept();
}

std::optional<std::string> QtParameterForms::ask(const ParameterFilePrompt& prompt) {
    ParameterFileDialog dialog(prompt, op_, parent_);
    // exec returns Accepted only after accept has passed the prompt's check, so answer() is read
    // only for a checked answer.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.answer();
}

std::optional<FtpLoginAnswer> QtParameterForms::ask(const FtpLoginPrompt& prompt) {
    FtpLoginDialog dialog(prompt, op_, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.answer();
}

} // namespace nw::gui
