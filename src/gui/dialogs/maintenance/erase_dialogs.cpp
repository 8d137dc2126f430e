/*
 * Two dialogs for the erase command: a confirmation with Continue and Quit, and a wait that cannot
 * be dismissed until its timer has stepped the bar to kEraseSteps. On each tick advance raises the
 * bar; at the last step it stops the timer, sets finished_ and enables OK. reject, done and
 * closeEvent all check finished_, so Esc, the close button and accept do nothing before then.
 * QtEraseForms runs each dialog modally: the confirmation yields true or nullopt, and the wait
 * always yields true.
 */
#include "dialogs/maintenance/erase_dialogs.h"

#include "commands/device_actions.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace nw::gui {

EraseConfirmDialog::EraseConfirmDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("eraseConfirmDialog"));
    setWindowTitle(tr("Erase Confirming"));
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    auto* warning = new QLabel(tr("Warning: the erase function wipes the file system of the device. Used improperly, "
                                  "it may damage the device."),
                               this);
    warning->setWordWrap(true);
    auto* note = new QLabel(tr("Note: a device that no longer starts after erasing can be brought back by pressing "
                               "its default button."),
                            this);
    note->setWordWrap(true);
    continue_ = new QPushButton(tr("&Continue"), this);
    quit_ = new QPushButton(tr("&Quit"), this);
    quit_->setDefault(true); // Enter does not erase
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(continue_, QDialogButtonBox::AcceptRole);
    buttons->addButton(quit_, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* texts = new QVBoxLayout;
    texts->addWidget(warning);
    texts->addWidget(note);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

ErasingFlashDialog::ErasingFlashDialog(QWidget* parent, int step_ms) : QDialog(parent) {
    setObjectName(QStringLiteral("erasingFlashDialog"));
    setWindowTitle(tr("Erasing Flash"));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* text = new QLabel(tr("The device is erasing flash, please wait..."), this);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, kEraseSteps);
    bar_->setValue(0);
    bar_->setFormat(QString());
    ok_ = new QPushButton(tr("OK"), this);
    // The click handler calls QDialog::done directly, bypassing the override, so it repeats the
    // finished_ check itself.
    ok_->setEnabled(false);
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (finished_) QDialog::done(Accepted);
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    setMinimumWidth(360);
    timer_ = new QTimer(this);
    // A negative step_ms, the default, means kEraseStepMs; 0 is accepted and makes the timer fire
    // on every pass of the event loop.
    timer_->setInterval(step_ms >= 0 ? step_ms : static_cast<int>(kEraseStepMs));
    connect(timer_, &QTimer::timeout, this, [this] { advance(); });
    timer_->start();
}

void ErasingFlashDialog::advance() {
    // Ticks that arrive after the end are ignored, so step_ never passes kEraseSteps.
    if (finished_) return;
    ++step_;
    bar_->setValue(step_);
    if (step_ < kEraseSteps) {
        bar_->setFormat(QStringLiteral("%1%").arg(step_));
        return;
    }
    // The timer stops and finished_ is set before OK is enabled, so the first click on OK already
    // closes the dialog.
    timer_->stop();
    finished_ = true;
    ok_->setEnabled(true);
    ok_->setDefault(true);
    ok_->setFocus();
}

// Esc, the window's close button and anything else that would close it wait for the end.
void ErasingFlashDialog::reject() {
    if (finished_) QDialog::reject();
}

void ErasingFlashDialog::done(int result) {
    // QDialog::accept and QDialog::reject both end in done, so this guard also holds back an
    // accept before the end.
    if (finished_) QDialog::done(result);
}

void ErasingFlashDialog::closeEvent(QCloseEvent* event) {
    if (finished_) QDialog::closeEvent(event);
    else event->ignore();
}

std::optional<bool> QtEraseForms::ask(const EraseConfirmPrompt&) {
    EraseConfirmDialog dialog(parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return true;
}

std::optional<bool> QtEraseForms::ask(const ErasingFlashPrompt&) {
    ErasingFlashDialog dialog(parent_);
    // The result of exec is not read: the dialog can only close after the last step, so the answer
    // is always true.
    dialog.exec();
    return true;
}

} // namespace nw::gui
