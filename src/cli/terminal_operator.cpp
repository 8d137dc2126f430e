#include "terminal_operator.h"

#include <ostream>

namespace nw::cli {

std::string one_line(const OperatorText& text) {
    std::string rendered = text.render();
    for (char& c : rendered)
        if (c == '\n' || c == '\r') c = ' ';
    return rendered;
}

void TerminalOperator::line(const char* prefix, const OperatorText& text) {
    err_ << "nodeweave: " << prefix << one_line(text) << '\n';
    ++shown_;
}

void TerminalOperator::message(const OperatorText& text, MessageKind kind) {
    line(kind == MessageKind::information ? ""
         : kind == MessageKind::warning   ? "warning: "
                                          : "error: ",
         text);
}

bool TerminalOperator::ask_yes_no(const OperatorText& text) {
    line(assume_yes_ ? "(yes) " : "(no, --yes answers yes) ", text);
    return assume_yes_;
}

bool TerminalOperator::ask_ok_cancel(const OperatorText& text) {
    line(assume_yes_ ? "(OK) " : "(cancelled, --yes answers OK) ", text);
    return assume_yes_;
}

void TerminalOperator::run_blocking(const OperatorText&,
                                    const std::function<void(const std::atomic<bool>&)>& work) {
    std::atomic<bool> cancel{false};
    work(cancel);
}

} // namespace nw::cli
