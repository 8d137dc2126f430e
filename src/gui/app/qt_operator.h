// The Operator of the desktop program: message boxes, questions, the file dialog, and blocking
// work on a worker thread behind a modal progress dialog so the window keeps painting and Cancel
// works. Calls from that worker thread are carried over to the window thread.
#pragma once

#include "commands/operator.h"

#include <QPointer>
#include <QWidget>

#include <mutex>

namespace nw::gui {

class QtOperator : public Operator {
public:
    explicit QtOperator(QWidget* parent) : parent_(parent) {}

    void message(const OperatorText& text, MessageKind kind) override;
    Button ask(const OperatorText& text, Buttons buttons) override;
    std::optional<std::string> pick_file(const FilePrompt& prompt) override;
    void run_blocking(const OperatorText& title,
                      const std::function<void(const std::atomic<bool>& cancel)>& work) override;
    void progress(int percent, const OperatorText& text) override;

private:
    QPointer<QWidget> parent_;
    std::atomic<int> percent_{-1};
    std::mutex text_mutex_;
    OperatorText progress_text_;
    bool progress_text_changed_ = false;
};

} // namespace nw::gui
