#include "app/qt_operator.h"

#include "app/text.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

#include <thread>

namespace nw::gui {

void QtOperator::message(const OperatorText& text, MessageKind kind) {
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
    return QMessageBox::question(parent_, app_title(), ui(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

bool QtOperator::ask_ok_cancel(const OperatorText& text) {
    return QMessageBox::question(parent_, app_title(), ui(text), QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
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
