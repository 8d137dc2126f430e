#include "app/qt_operator.h"

#include "common/text.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>

#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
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

// The width a window needs for the window manager to show its whole title: the title in a bold
// face (as title bars commonly draw it) beside the icon and the buttons of the frame.
int title_width(const QWidget& w) {
    QFont font = w.font();
    font.setBold(true);
    constexpr int kFrameControls = 160;
    return QFontMetrics(font).horizontalAdvance(w.windowTitle()) + kFrameControls;
}

// A message box sizes itself to its text and ignores a minimum width; a spacer across its grid
// holds it open wide enough for its title.
void fit_title(QMessageBox& box) {
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(title_width(box), 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

void QtOperator::message(const OperatorText& text, MessageKind kind) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        on_window_thread([&] { message(text, kind); });
        return;
    }
    const QMessageBox::Icon icon = kind == MessageKind::warning ? QMessageBox::Warning
                                   : kind == MessageKind::error ? QMessageBox::Critical
                                                                : QMessageBox::Information;
    QMessageBox box(icon, app_title(), ui(text), QMessageBox::Ok, parent_);
    fit_title(box);
    box.exec();
}

Button QtOperator::ask(const OperatorText& text, Buttons buttons) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return on_window_thread([&] { return ask(text, buttons); });
    static const struct {
        Button button;
        QMessageBox::StandardButton standard;
        const char* text; // for the buttons Qt has no standard of
    } kinds[] = {
        {Button::yes, QMessageBox::Yes, nullptr},          {Button::no, QMessageBox::No, nullptr},
        {Button::ok, QMessageBox::Ok, nullptr},            {Button::cancel, QMessageBox::Cancel, nullptr},
        {Button::continue_, QMessageBox::NoButton, "&Continue"}, {Button::quit, QMessageBox::NoButton, "&Quit"},
        {Button::overwrite, QMessageBox::NoButton, "&Overwrite"}, {Button::skip, QMessageBox::NoButton, "&Skip"},
    };
    QMessageBox box(QMessageBox::Question, app_title(), ui(text), QMessageBox::NoButton, parent_);
    fit_title(box);
    std::vector<std::pair<QAbstractButton*, Button>> made;
    for (const auto& k : kinds) {
        if (!buttons.has(k.button)) continue;
        QAbstractButton* b = k.standard != QMessageBox::NoButton
                                 ? static_cast<QAbstractButton*>(box.addButton(k.standard))
                                 : box.addButton(QCoreApplication::translate("nw", k.text), QMessageBox::ActionRole);
        made.emplace_back(b, k.button);
    }
    if (!made.empty()) box.setDefaultButton(qobject_cast<QPushButton*>(made.front().first));
    for (const auto& [b, id] : made)
        if (id == escape_button(buttons)) box.setEscapeButton(b);
    box.exec();
    for (const auto& [b, id] : made)
        if (box.clickedButton() == b) return id;
    return escape_button(buttons);
}

std::optional<std::string> QtOperator::pick_file(const FilePrompt& prompt) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return on_window_thread([&] { return pick_file(prompt); });
    QStringList filters;
    for (const std::string& f : prompt.filters) filters << ui(f);
    const QString filter = filters.join(QStringLiteral(";;"));
    const QString path = prompt.save
                             ? QFileDialog::getSaveFileName(parent_, ui(prompt.title), qs(prompt.suggested), filter)
                             : QFileDialog::getOpenFileName(parent_, ui(prompt.title), qs(prompt.suggested), filter);
    if (path.isEmpty()) return std::nullopt;
    return ss(path);
}

void QtOperator::progress(int percent, const OperatorText& text) {
    percent_ = percent;
    if (text.format.empty()) return;
    const std::lock_guard<std::mutex> lock(text_mutex_);
    progress_text_ = text;
    progress_text_changed_ = true;
}

void QtOperator::run_blocking(const OperatorText& title,
                              const std::function<void(const std::atomic<bool>& cancel)>& work) {
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    percent_ = -1;
    {
        const std::lock_guard<std::mutex> lock(text_mutex_);
        progress_text_changed_ = false;
    }
    // Where the keyboard was: a progress dialog that closes leaves no window active, and the
    // window's shortcuts would do nothing until it was clicked.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    QProgressDialog dialog(ui(title), QCoreApplication::translate("nw", "Cancel"), 0, 0, parent_);
    dialog.setWindowTitle(app_title());
    dialog.setMinimumWidth(title_width(dialog));
    dialog.setWindowModality(Qt::WindowModal);
    // Quick exchanges finish without a flash of a dialog; longer ones (an address probe takes
    // about 4 s) show it after 300 ms. The dialog's own delay starts only with a first value,
    // which a busy indicator never gets, and would wait 4 s.
    constexpr int kShowAfterMs = 300;
    dialog.setMinimumDuration(kShowAfterMs);
    QTimer::singleShot(kShowAfterMs, &dialog, [&] {
        if (!done.load()) dialog.show();
    });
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
        const std::lock_guard<std::mutex> lock(text_mutex_);
        if (progress_text_changed_) dialog.setLabelText(ui(progress_text_));
        progress_text_changed_ = false;
    });
    std::thread worker([&] {
        work(cancel);
        done = true;
    });
    poll.start();
    loop.exec();
    worker.join();
    const bool shown = dialog.isVisible();
    dialog.reset();
    dialog.hide();
    if (shown && parent_ != nullptr) {
        parent_->window()->activateWindow();
        if (focus) focus->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace nw::gui
