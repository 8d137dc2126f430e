// The operator of the command-line tool: messages go to standard error, questions are answered by
// the command line (--yes) instead of a prompt, blocking work runs in place.
#pragma once

#include "commands/operator.h"

#include <iosfwd>
#include <string>

namespace nw::cli {

// The text rendered on one line: line breaks become blanks, so scripts can grep standard error.
std::string one_line(const OperatorText& text);

class TerminalOperator : public Operator {
  public:
    TerminalOperator(std::ostream& err, bool assume_yes) : err_(err), assume_yes_(assume_yes) {}

    void message(const OperatorText& text, MessageKind kind) override;
    bool ask_yes_no(const OperatorText& text) override;
    bool ask_ok_cancel(const OperatorText& text) override;
    void run_blocking(const OperatorText& title,
                      const std::function<void(const std::atomic<bool>& cancel)>& work) override;

    int messages_shown() const { return shown_; }

  protected:
    // "nodeweave: " + prefix + the text on one line of standard error.
    void line(const char* prefix, const OperatorText& text);

  private:

    std::ostream& err_;
    bool assume_yes_;
    int shown_ = 0;
};

} // namespace nw::cli
