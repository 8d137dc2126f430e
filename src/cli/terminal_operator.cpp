/*
 * Carries out the Operator interface on a terminal: each message and each answered question
 * becomes one prefixed line on the error stream, counted in shown_, except information sent to the
 * optional information stream, which is written as rendered and not counted. ask answers from the
 * assume_yes_ flag instead of prompting, pick_file always refuses, and run_blocking calls the work
 * on the calling thread with a cancel flag that stays false.
 */
#include "terminal_operator.h"

#include <ostream>

namespace nw::cli {

std::string one_line(const OperatorText& text) {
    std::string rendered = text.render();
    // CR and LF are replaced one for one, so "a\r\nb" becomes "a  b" with two blanks.
    for (char& c : rendered)
        if (c == '\n' || c == '\r') c = ' ';
    return rendered;
}

void TerminalOperator::line(const char* prefix, const OperatorText& text) {
    err_ << "nodeweave: " << prefix << one_line(text) << '\n';
    ++shown_;
}

void TerminalOperator::message(const OperatorText& text, MessageKind kind) {
    // Only information goes to info_, and it keeps its line breaks there; warnings and errors
    // always take the counted stderr line.
    if (info_ && kind == MessageKind::information) {
        *info_ << text.render() << '\n';
        return;
    }
    line(kind == MessageKind::information ? ""
         : kind == MessageKind::warning   ? "warning: "
                                          : "error: ",
         text);
}

Button TerminalOperator::ask(const OperatorText& text, Buttons buttons) {
    Button positive = Button::none;
    // The order sets the preference: with both Yes and OK in the set, Yes is returned.
    for (Button b : {Button::yes, Button::ok, Button::continue_, Button::overwrite})
        if (buttons.has(b)) {
            positive = b;
            break;
        }
    const bool yes_no = buttons.has(Button::yes);
    if (assume_yes_ && positive != Button::none) {
        line(yes_no ? "(yes) " : "(OK) ", text);
        return positive;
    }
    // Without --yes, or when the set has no positive button, the escape button is returned, and
    // the prefix names the answer --yes would give.
    line(yes_no ? "(no, --yes answers yes) " : "(cancelled, --yes answers OK) ", text);
    return escape_button(buttons);
}

std::optional<std::string> TerminalOperator::pick_file(const FilePrompt& prompt) {
    line("error: ", OperatorText("no file can be picked here (%s); name it on the command line", {prompt.title.render()}));
    return std::nullopt;
}

void TerminalOperator::run_blocking(const OperatorText&,
                                    const std::function<void(const std::atomic<bool>&)>& work) {
    std::atomic<bool> cancel{false};
    work(cancel);
}

} // namespace nw::cli
