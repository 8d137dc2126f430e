// The operator as commands see it: messages, questions, progress and blocking work. A command never
// calls a widget; the desktop program implements this with dialogs, the command-line tool with
// flags and terminal prompts, tests with a scripted fake that records what was shown.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nw {

// A text the operator sees: an English format with printf-style %s and %d placeholders (the
// desktop program translates the format, then fills in the arguments), and its arguments as text.
struct OperatorText {
    std::string format;
    std::vector<std::string> args;

    OperatorText() = default;
    OperatorText(std::string f) : format(std::move(f)) {}
    OperatorText(const char* f) : format(f) {}
    OperatorText(std::string f, std::vector<std::string> a) : format(std::move(f)), args(std::move(a)) {}

    // The format with each placeholder (%s, %d, %u, %1..%9 style not used) replaced in order;
    // "%%" is a percent sign. `format_override` replaces the format (a translation).
    std::string render() const;
    std::string render_with(std::string_view translated_format) const;
};

enum class MessageKind { information, warning, error };

class Operator {
public:
    virtual ~Operator() = default;

    // A message box with OK.
    virtual void message(const OperatorText& text, MessageKind kind = MessageKind::information) = 0;
    // Yes/No question: true for Yes.
    virtual bool ask_yes_no(const OperatorText& text) = 0;
    // OK/Cancel question: true for OK.
    virtual bool ask_ok_cancel(const OperatorText& text) = 0;

    // Runs a blocking device exchange. The desktop program runs it on a worker thread behind a
    // modal progress view, so the window keeps painting and Cancel sets `cancel`; others run it in
    // place. Returns when `work` has returned.
    virtual void run_blocking(const OperatorText& title,
                              const std::function<void(const std::atomic<bool>& cancel)>& work) = 0;
    // Progress of the work in hand, 0..100, with an optional line of text.
    virtual void progress(int /*percent*/, const OperatorText& /*text*/) {}
};

} // namespace nw
