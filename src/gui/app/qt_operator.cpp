#include "app/qt_operator.h"

#include "app/text.h"
#include "dialogs/maintenance/erase_dialogs.h"
#include "dialogs/network/network_settings_dialog.h"
#include "dialogs/security/login_dialogs.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <thread>

namespace nw::gui {

namespace {
// Dialogs live on the window thread. A call from an exchange running on a worker thread (through
// run_blocking) is carried over and waited for.
template <typename F> auto on_window_thread(F f) -> decltype(f()) {
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) return f();
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), f, Qt::BlockingQueuedConnection);
    } else {
        R result{};
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}
} // namespace

void QtOperator::message(const OperatorText& text, MessageKind kind) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        on_window_thread([&] { message(text, kind); });
        return;
    }
    const QString body = ui(text);
    switch (kind) {
    case MessageKind::warning:
        QMessageBox::warning(parent_, app_title(), body);
        break;
    case MessageKind::error:
        QMessageBox::critical(parent_, app_title(), body);
        break;
    default:
        QMessageBox::information(parent_, app_title(), body);
        break;
    }
}

bool QtOperator::ask_yes_no(const OperatorText& text) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return on_window_thread([&] { return ask_yes_no(text); });
    return QMessageBox::question(parent_, app_title(), ui(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

bool QtOperator::ask_ok_cancel(const OperatorText& text) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return on_window_thread([&] { return ask_ok_cancel(text); });
    return QMessageBox::question(parent_, app_title(), ui(text), QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

std::optional<LoginAnswer> QtOperator::ask_login(const LoginPrompt& prompt) {
    LoginDialog dialog(prompt, *this, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.answer();
}

std::optional<bool> QtOperator::ask_logout(const LogoutPrompt& prompt) {
    LogoutDialog dialog(prompt, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.apply_to_all();
}

std::optional<PasswordAnswer> QtOperator::ask_change_password(const PasswordPrompt& prompt) {
    PasswordDialog dialog(prompt, *this, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.answer();
}

std::optional<NetworkForm> QtOperator::ask_network_settings(const NetworkSettingsPrompt& prompt) {
    NetworkSettingsDialog dialog(prompt, *this, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.form();
}

bool QtOperator::ask_erase_confirm() {
    EraseConfirmDialog dialog(parent_);
    return dialog.exec() == QDialog::Accepted;
}

void QtOperator::show_erasing_flash() {
    ErasingFlashDialog dialog(parent_);
    dialog.exec();
}

void QtOperator::progress(int percent, const OperatorText&) { percent_ = percent; }

void QtOperator::run_blocking(const OperatorText& title,
                              const std::function<void(const std::atomic<bool>& cancel)>& work) {
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    percent_ = -1;
    QProgressDialog dialog(ui(title), QCoreApplication::translate("nw", "Cancel"), 0, 0, parent_);
    dialog.setWindowTitle(app_title());
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(300); // quick exchanges finish without a flash of a dialog
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(30);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done.load()) {
            loop.quit();
            return;
        }
        if (dialog.wasCanceled()) cancel = true;
        const int p = percent_.load();
        if (p >= 0 && dialog.maximum() == 0) dialog.setMaximum(100);
        if (p >= 0) dialog.setValue(p);
    });
    std::thread worker([&] {
        work(cancel);
        done = true;
    });
    poll.start();
    loop.exec();
    worker.join();
    dialog.reset();
}

} // namespace nw::gui
