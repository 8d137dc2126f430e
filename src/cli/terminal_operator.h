// The operator of the command-line tool: messages go to standard error, questions are answered by
// the command line (--yes) instead of a prompt, blocking work runs in place.
#pragma once

#include "commands/operator.h"

#include <iosfwd>

namespace nw::cli {

class TerminalOperator : public Operator {
  public:
    TerminalOperator(std::ostream& err, bool assume_yes) : err_(err), assume_yes_(assume_yes) {}

    void message(const OperatorText& text, MessageKind kind) override;
    bool ask_yes_no(const OperatorText& text) override;
    bool ask_ok_cancel(const OperatorText& text) override;
    void run_blocking(const OperatorText& title,
                      const std::function<void(const std::atomic<bool>& cancel)>& work) override;

    int messages_shown() const { return shown_; }

  private:
    void line(const char* prefix, const OperatorText& text);

    std::ostream& err_;
    bool assume_yes_;
    int shown_ = 0;
};

} // namespace nw::cli
