/*
 * Builds the export and import dialogs for device settings files. Each one pairs a SettingsView
 * with a path field, a browse button and options for the rest of the selected devices. The export
 * dialog shows the prompt's settings, can re-read one port through the prompt's refresh_port
 * callback, and checks the chosen path before closing. The import dialog reads the file again on
 * each path edit, shows what it holds, and refuses OK when the file's model does not suit the
 * target. QtSettingsFileForms runs each dialog modally and turns Cancel into an empty optional and
 * OK into that dialog's answer.
 */
#include "dialogs/settingsfile/settings_file_dialogs.h"

#include "common/dialog_buttons.h"
#include "common/fixed_text.h"
#include "common/text.h"
#include "config/config_types.h"
#include "dialogs/settingsfile/settings_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <system_error>
#include <unistd.h>

namespace nw::gui {

namespace {

// Name filter for both file dialogs; each browse also sets nwx as the default suffix.
const QString kFilter = QStringLiteral("Portlyn Format (*.nwx)");

// The model is a fixed-size char array, so bounded_text is given the array's full size as its
// bound.
QString model_text(const DeviceRecord& r) { return qs(bounded_text(r.model, sizeof r.model)); }

// The path field with its "..." button on one row.
QHBoxLayout* path_row(QWidget* parent, QLineEdit* edit, QPushButton* browse) {
    auto* row = new QHBoxLayout;
    // Translated under the export dialog's context for both dialogs, since this free function has
    // no tr() of its own.
    row->addWidget(new QLabel(QCoreApplication::translate("nw::gui::ExportSettingsDialog", "File:"), parent));
    row->addWidget(edit, 1);
    row->addWidget(browse);
    // The button is as wide as its three dots plus 24 pixels of padding.
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    return row;
}

} // namespace

ExportSettingsDialog::ExportSettingsDialog(const ExportPrompt& prompt, Operator& op, QWidget* parent)
    : QDialog(parent), prompt_(prompt), op_(op) {
    setObjectName(QStringLiteral("exportSettingsDialog"));
    setWindowTitle(tr("Export %1 Settings").arg(model_text(prompt_.device)));
    // The zema family gets the view layout with the Ethernet line; the Lu family flag changes the
    // delimiter captions.
    view_ = new SettingsView(is_zema_family(prompt_.type), this);
    view_->show_settings(prompt_.settings, is_lu_family(prompt_.type));
    refresh_ = new QPushButton(tr("&Refresh"), this);
    // Refresh is usable only when the prompt has settings to update and a callback to fetch a port
    // with.
    refresh_->setEnabled(prompt_.settings && prompt_.refresh_port);
    path_ = new QLineEdit(qs(prompt_.path.string()), this);
    auto* browse_button = new QPushButton(QStringLiteral("..."), this);

    save_all_ = new QCheckBox(tr("Save all the selected devices:"), this);
    const bool zema = is_zema_family(prompt_.type);
    popup_ = new QRadioButton(zema ? tr("Popup this dialog when save the next settings")
                                   : tr("Popup this dialog while exporting settings from next device"),
                              this);
    auto_name_ = new QRadioButton(tr("Automatically generate the next file name"), this);
    // With more than one device left, the options start as the prompt's saved choices, and the
    // radios are usable only while Save all is checked; for the last or only device all three are
    // disabled.
    if (prompt_.remaining > 1) {
        save_all_->setChecked(prompt_.options.save_all);
        popup_->setChecked(prompt_.options.popup);
        auto_name_->setChecked(prompt_.options.auto_name);
        popup_->setEnabled(prompt_.options.save_all);
        auto_name_->setEnabled(prompt_.options.save_all);
    } else {
        for (QWidget* w : {static_cast<QWidget*>(save_all_), static_cast<QWidget*>(popup_),
                           static_cast<QWidget*>(auto_name_)})
            w->setEnabled(false);
    }

    auto* refresh_row = new QHBoxLayout;
    refresh_row->addStretch();
    refresh_row->addWidget(refresh_);
    auto* options = new QVBoxLayout;
    options->addWidget(save_all_);
    auto* radios = new QVBoxLayout;
    radios->setContentsMargins(24, 0, 0, 0);
    radios->addWidget(popup_);
    radios->addWidget(auto_name_);
    options->addLayout(radios);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addLayout(refresh_row);
    layout->addLayout(path_row(this, path_, browse_button));
    layout->addLayout(options);
    layout->addWidget(dialog_buttons(this));
    setMinimumWidth(560);

    // Re-reads only the chosen port, e.g. with COM3 chosen, port 3's fresh settings replace the
    // view's third port; nothing happens for an empty list (port 0), a missing callback or an
    // empty result.
    connect(refresh_, &QPushButton::clicked, this, [this] {
        const int port = view_->current_port();
        if (port < 1 || !prompt_.refresh_port) return;
        if (const auto fresh = prompt_.refresh_port(port)) view_->replace_port(port, *fresh);
    });
    connect(browse_button, &QPushButton::clicked, this, [this] { browse(); });
    connect(save_all_, &QCheckBox::toggled, this, [this](bool on) { save_all_toggled(on); });
}

// Checking Save all enables both radios and selects Popup; unchecking disables both and leaves
// neither checked.
void ExportSettingsDialog::save_all_toggled(bool on) {
    popup_->setEnabled(on);
    auto_name_->setEnabled(on);
    // Both cleared: the two buttons are exclusive only while one of them is checked.
    popup_->setAutoExclusive(false);
    auto_name_->setAutoExclusive(false);
    popup_->setChecked(on);
    auto_name_->setChecked(false);
    popup_->setAutoExclusive(true);
    auto_name_->setAutoExclusive(true);
}

void ExportSettingsDialog::browse() {
    QFileDialog dialog(this, tr("Export Setting"), path_->text(), kFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("nwx"));
    // Cancel or an empty selection leaves the path as it was.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        path_->setText(dialog.selectedFiles().front());
}

// The path is trimmed as in accept, and the settings are the view's, including any ports replaced
// by Refresh.
ExportAnswer ExportSettingsDialog::answer() const {
    ExportAnswer a;
    a.path = ss(path_->text().trimmed());
    a.options = {save_all_->isChecked(), popup_->isChecked(), auto_name_->isChecked()};
    a.settings = view_->settings();
    return a;
}

// Keeps the dialog open, with the path selected for editing, when the path is blank, when the
// operator declines to overwrite an existing file, or when that file is not writable; a path that
// does not exist yet passes with no checks.
void ExportSettingsDialog::accept() {
    const std::filesystem::path path = ss(path_->text().trimmed());
    const auto back_to_path = [this] {
        path_->setFocus();
        path_->selectAll();
    };
    if (path.empty()) {
        back_to_path();
        return;
    }
    std::error_code ec;
    // With the error_code overload, a failure to check counts as not existing, so the dialog
    // closes without asking.
    if (std::filesystem::exists(path, ec)) {
        if (!op_.ask_yes_no(OperatorText(settings_text::file_exists, {path.string()}))) {
            back_to_path();
            return;
        }
        // POSIX access checks write permission for the process's real user on the existing file.
        if (::access(path.c_str(), W_OK) != 0) {
            op_.message(settings_text::read_only, MessageKind::warning);
            back_to_path();
            return;
        }
    }
    QDialog::accept();
}

ImportSettingsDialog::ImportSettingsDialog(const ImportPrompt& prompt, Operator& op, QWidget* parent)
    : QDialog(parent), prompt_(prompt), op_(op) {
    setObjectName(QStringLiteral("importSettingsDialog"));
    setWindowTitle(tr("Import a file to %1").arg(model_text(prompt_.target)));
    const bool zema = is_zema_family(prompt_.type);
    model_ = new QLabel(this);
    view_ = new SettingsView(zema, this);
    path_ = new QLineEdit(qs(prompt_.path.string()), this);
    auto* browse_button = new QPushButton(QStringLiteral("..."), this);
    apply_all_ = new QCheckBox(tr("Apply for all selected devices with the same model"), this);
    popup_ = new QCheckBox(zema ? tr("Popup this dialog when import settings to the next device")
                                : tr("Popup this dialog while importing settings to the next device"),
                           this);
    if (prompt_.remaining > 1) {
        apply_all_->setChecked(prompt_.options.apply_all);
        // Popup starts checked only if Apply all also is, so it is never checked while disabled.
        popup_->setChecked(prompt_.options.apply_all && prompt_.options.popup);
        popup_->setEnabled(prompt_.options.apply_all);
    } else {
        apply_all_->setEnabled(false);
        popup_->setEnabled(false);
    }

    auto* model_row = new QHBoxLayout;
    model_row->addWidget(new QLabel(tr("Model:"), this));
    model_row->addWidget(model_, 1);
    auto* popup_row = new QHBoxLayout;
    popup_row->setContentsMargins(24, 0, 0, 0);
    popup_row->addWidget(popup_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(path_row(this, path_, browse_button));
    layout->addLayout(model_row);
    layout->addWidget(view_, 1);
    layout->addWidget(apply_all_);
    layout->addLayout(popup_row);
    layout->addWidget(dialog_buttons(this));
    setMinimumWidth(560);

    connect(browse_button, &QPushButton::clicked, this, [this] { browse(); });
    // Every edit of the path reads the file again: a partial path shows an empty display.
    connect(path_, &QLineEdit::textChanged, this, [this] { read_file(); });
    // Unchecking Apply all also clears Popup, keeping that same rule.
    connect(apply_all_, &QCheckBox::toggled, this, [this](bool on) {
        popup_->setEnabled(on);
        if (!on) popup_->setChecked(false);
    });
    // Needed for the initial path: the line edit got its text before textChanged was connected, so
    // no signal fired for it.
    read_file();
}

void ImportSettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Nothing to show yet: the file dialog opens at once.
    if (!browsed_at_start_ && path_->text().isEmpty()) {
        browsed_at_start_ = true;
        // A zero-delay timer opens the file dialog after the import dialog is on screen;
        // browsed_at_start_ keeps later shows from opening it again.
        QTimer::singleShot(0, this, [this] { browse(); });
    }
}

void ImportSettingsDialog::browse() {
    QFileDialog dialog(this, tr("Import Setting"), path_->text(), kFilter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile limits the choice to a file that is already there.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("nwx"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        path_->setText(dialog.selectedFiles().front());
}

// The old file is dropped first, so an empty path, a missing catalog or a path that is not a
// regular file leaves the view and the model label empty.
void ImportSettingsDialog::read_file() {
    file_.reset();
    const std::string path = ss(path_->text());
    if (!path.empty() && prompt_.catalog) {
        std::error_code ec;
        // Only regular files: a FIFO or a device typed into the field must not block the window.
        if (std::filesystem::is_regular_file(path, ec))
            file_ = read_settings_file(path, prompt_.type, *prompt_.catalog);
    }
    model_->setText(file_ ? qs(bounded_text(file_->info.model, sizeof file_->info.model)) : QString());
    view_->show_settings(file_, is_lu_family(prompt_.type));
}

ImportAnswer ImportSettingsDialog::answer() const {
    // The file as read, which may be empty, the untrimmed path text and the two option states.
    return {file_, ss(path_->text()), {apply_all_->isChecked(), popup_->isChecked()}};
}

// Only a model mismatch blocks OK; with no file read, the dialog still closes and its answer
// carries an empty file.
void ImportSettingsDialog::accept() {
    if (file_) {
        if (const auto problem = check_settings_model(*file_, prompt_.target)) {
            op_.message(*problem, MessageKind::warning);
            return;
        }
    }
    QDialog::accept();
}

// Modal: returns once the dialog closes, and Cancel or closing the window gives nullopt.
std::optional<ExportAnswer> QtSettingsFileForms::ask(const ExportPrompt& prompt) {
    ExportSettingsDialog dialog(prompt, op_, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.answer();
}

std::optional<ImportAnswer> QtSettingsFileForms::ask(const ImportPrompt& prompt) {
    ImportSettingsDialog dialog(prompt, op_, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.answer();
}

} // namespace nw::gui
