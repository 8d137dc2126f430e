/*
 * Qt dialogs for firmware upgrades. FirmwareDownloadDialog asks which file, kernel or AP firmware,
 * to download to a device, and whether to apply it to the other selected devices of the same
 * model. FirmwareResultsDialog lists the outcome for each device, and show_firmware_reminder opens
 * a RemindWindow. QtFirmwareForms::ask runs the download dialog modally and turns its state into a
 * FirmwareDialogAnswer. The prompt supplies the device record, the starting paths, a remember
 * callback and a check that runs on OK. When the check fails, the dialog stays open.
 */
#include "dialogs/firmware/firmware_dialogs.h"

#include "common/dialog_buttons.h"
#include "common/fixed_text.h"
#include "common/text.h"
#include "dialogs/maintenance/remind_window.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace nw::gui {

namespace {

QString model_text(const DeviceRecord& r) {
    // Passes the field's size in bytes along with the fixed model field.
    return qs(bounded_text(r.model, sizeof r.model));
}

QString device_line(const QString& format, const DeviceRecord& r) {
    // Fills the printf-style placeholders in format, such as %s and %d.%d.%d.%d, from
    // device_text_args.
    return qs(OperatorText(ss(format), device_text_args(r)).render());
}

} // namespace

FirmwareDownloadDialog::FirmwareDownloadDialog(const FirmwareDownloadPrompt& prompt, Operator& op,
                                               QWidget* parent)
    : QDialog(parent), prompt_(prompt), op_(op) {
    setObjectName(QStringLiteral("firmwareDownloadDialog"));
    setWindowTitle(tr("Upgrade from Disk"));
    const DeviceRecord& d = prompt_.device;
    auto* intro =
        new QLabel(device_line(tr("Please select a kernel firmware or AP firmware from the disk, and then "
                                  "download it to the device %s (%d.%d.%d.%d)."),
                               d),
                   this);
    intro->setWordWrap(true);
    versions_ = new QLabel(
        tr("Current versions:") + QStringLiteral("\n") +
            tr("Kernel: %1").arg(QStringLiteral("V%1.%2").arg(d.kernel_major).arg(d.kernel_minor)) +
            QStringLiteral("\n") + tr("AP: %1").arg(qs(bounded_text(d.ap_info, sizeof d.ap_info))),
        this);
    versions_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    kernel_ = new QRadioButton(tr("Download kernel firmware"), this);
    ap_ = new QRadioButton(tr("Download AP firmware"), this);
    kernel_path_ = new QLineEdit(qs(prompt_.kernel_path), this);
    ap_path_ = new QLineEdit(qs(prompt_.ap_path), this);
    kernel_browse_ = new QPushButton(QStringLiteral("..."), this);
    ap_browse_ = new QPushButton(QStringLiteral("..."), this);
    for (QPushButton* b : {kernel_browse_, ap_browse_})
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    // Wide enough for a path in the user's data folder to show whole.
    for (QLineEdit* e : {kernel_path_, ap_path_})
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 64);

    auto* files = new QGroupBox(tr("Firmware file"), this);
    auto* grid = new QGridLayout(files);
    grid->addWidget(kernel_, 0, 0, 1, 2);
    grid->addWidget(kernel_path_, 1, 0);
    grid->addWidget(kernel_browse_, 1, 1);
    grid->addWidget(ap_, 2, 0, 1, 2);
    grid->addWidget(ap_path_, 3, 0);
    grid->addWidget(ap_browse_, 3, 1);
    grid->setColumnStretch(0, 1);

    apply_all_ = new QCheckBox(tr("Apply for all selected devices have same model"), this);
    report_ = new QCheckBox(tr("Pop up report dialog"), this);
    // Apply-all is offered only when more than one device is selected. The report box starts off
    // and follows apply-all through the toggled connection below.
    apply_all_->setEnabled(prompt_.selected > 1);
    report_->setEnabled(false);
    auto* report_row = new QVBoxLayout;
    report_row->setContentsMargins(24, 0, 0, 0);
    report_row->addWidget(report_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(versions_);
    layout->addWidget(files);
    layout->addWidget(apply_all_);
    layout->addLayout(report_row);
    layout->addWidget(dialog_buttons(this, tr("&Upgrade")));

    connect(kernel_, &QRadioButton::toggled, this, [this](bool on) { choose(on); });
    connect(kernel_browse_, &QPushButton::clicked, this, [this] { browse(kernel_path_); });
    connect(ap_browse_, &QPushButton::clicked, this, [this] { browse(ap_path_); });
    connect(apply_all_, &QCheckBox::toggled, report_, &QWidget::setEnabled);
    // AP is the default. kernel_ was already unchecked, so checking ap_ emits no toggled on
    // kernel_, and choose(false) sets the fields directly.
    ap_->setChecked(true);
    choose(false);
}

void FirmwareDownloadDialog::choose(bool kernel) {
    kernel_path_->setEnabled(kernel);
    kernel_browse_->setEnabled(kernel);
    ap_path_->setEnabled(!kernel);
    ap_browse_->setEnabled(!kernel);
}

void FirmwareDownloadDialog::browse(QLineEdit* edit) {
    QString start = edit->text();
    // A folder alone: a name to start from.
    if (start.endsWith(QLatin1Char('/')) || start.endsWith(QLatin1Char('\\')))
        start += QStringLiteral(".hex");
    QFileDialog dialog(this, windowTitle(), start, tr("Downloaded Firmware Format (*.hex *.bin *.dld)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Cancelling leaves the field unchanged.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edit->setText(dialog.selectedFiles().front());
}

FirmwareDialogAnswer FirmwareDownloadDialog::answer() const {
    FirmwareDialogAnswer a;
    a.kernel_path = ss(kernel_path_->text().trimmed());
    a.ap_path = ss(ap_path_->text().trimmed());
    a.kernel = kernel_->isChecked();
    // Apply-all counts only when the box was offered. The report also needs apply-all, which
    // matches the enabled link set up in the constructor.
    a.apply_all = apply_all_->isEnabled() && apply_all_->isChecked();
    a.report = a.apply_all && report_->isChecked();
    return a;
}

void FirmwareDownloadDialog::accept() {
    const FirmwareDialogAnswer a = answer();
    // remember runs before check, so it also receives answers that the check refuses.
    if (prompt_.remember) prompt_.remember(a);
    if (const auto problem = prompt_.check(a)) {
        op_.message(*problem, MessageKind::error);
        // Focus goes to the path field of the chosen firmware type.
        QLineEdit* field = a.kernel ? kernel_path_ : ap_path_;
        field->setFocus();
        field->selectAll();
        return;
    }
    QDialog::accept();
}

namespace {

QString outcome_text(const FirmwareDeviceResult& r) {
    switch (r.outcome) {
    case Outcome::done:
        return r.transfer.tool_started ? FirmwareResultsDialog::tr("Download program started")
                                       : FirmwareResultsDialog::tr("Upgraded");
    case Outcome::cancelled:
        return FirmwareResultsDialog::tr("Cancelled");
    case Outcome::skipped:
        return FirmwareResultsDialog::tr("Skipped");
    case Outcome::unreachable:
        return FirmwareResultsDialog::tr("Not reached");
    case Outcome::invalid:
        return FirmwareResultsDialog::tr("File refused");
    // Any other outcome reads as Failed.
    default:
        return FirmwareResultsDialog::tr("Failed");
    }
}

} // namespace

FirmwareResultsDialog::FirmwareResultsDialog(const std::vector<FirmwareDeviceResult>& results,
                                             QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("firmwareResultsDialog"));
    setWindowTitle(tr("Firmware Download Results"));
    table_ = new QTableWidget(static_cast<int>(results.size()), 4, this);
    table_->setHorizontalHeaderLabels({tr("Model"), tr("IP Address"), tr("Result"), tr("Details")});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    int row = 0;
    for (const FirmwareDeviceResult& r : results) {
        // Each result must point to a device record, because record is dereferenced without a
        // check.
        const DeviceRecord& d = *r.record;
        const QStringList cells = {model_text(d), qs(format_ipv4(d.ip)), outcome_text(r), qs(r.error)};
        for (int col = 0; col < cells.size(); ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            item->setToolTip(cells[col]);
            table_->setItem(row, col, item);
        }
        ++row;
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    // Counts only Outcome::done, so a done result whose download program was started also counts
    // as upgraded.
    auto* summary = new QLabel(
        tr("%1 of %2 devices upgraded.")
            .arg(std::count_if(results.begin(), results.end(),
                               [](const FirmwareDeviceResult& r) { return r.outcome == Outcome::done; }))
            .arg(results.size()),
        this);
    layout->addWidget(summary);
    layout->addWidget(table_, 1);
    layout->addWidget(buttons);
    // The height grows by 30 pixels a row for up to 12 rows: 3 results give 250 and 20 give 520.
    resize(720, 160 + 30 * std::min<int>(static_cast<int>(results.size()), 12));
}

RemindWindow* show_firmware_reminder(const DeviceRecord& device, QWidget* owner) {
    // owner is passed to the window's constructor. The window is shown without waiting and
    // returned to the caller.
    auto* window =
        new RemindWindow(ui(OperatorText(firmware_text::upgraded, device_text_args(device))), owner);
    window->setObjectName(QStringLiteral("remindDownloadWindow"));
    window->show();
    return window;
}

std::optional<FirmwareDialogAnswer> QtFirmwareForms::ask(const FirmwareDownloadPrompt& prompt) {
    FirmwareDownloadDialog dialog(prompt, op_, parent_);
    // Rejecting gives nullopt. The answer is read after exec returns, while the dialog still
    // exists.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.answer();
}

} // namespace nw::gui
