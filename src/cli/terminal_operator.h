// The operator of the command-line tool: messages go to standard error (information, when asked
// for, to standard output), questions are answered by the command line (--yes) instead of a
// prompt, blocking work runs in place, and no file is picked in a dialog.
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

    // Information messages (results) go to `out` instead of standard error.
    void set_information_stream(std::ostream* out) { info_ = out; }

    void message(const OperatorText& text, MessageKind kind) override;
    // The first of Yes, OK, Continue, Overwrite in the set with --yes, else the escape button.
    Button ask(const OperatorText& text, Buttons buttons) override;
    std::optional<std::string> pick_file(const FilePrompt& prompt) override;
    void run_blocking(const OperatorText& title,
                      const std::function<void(const std::atomic<bool>& cancel)>& work) override;
    void progress(int, const OperatorText&) override {}

    int messages_shown() const { return shown_; }

  protected:
    // "nodeweave: " + prefix + the text on one line of standard error.
    void line(const char* prefix, const OperatorText& text);

  private:

    std::ostream& err_;
    std::ostream* info_ = nullptr;
    bool assume_yes_;
    int shown_ = 0;
};

} // namespace nw::cli
