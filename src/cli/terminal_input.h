// Reading from the operator at a terminal: secrets without echo, and yes/no confirmations.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace nw::cli {

// One line of `in` without its line end; nothing at the end of the input. When `in` is the
// program's standard input and that is a terminal, what is typed is not echoed.
std::optional<std::string> read_secret_line(std::istream& in);

// The login password: the first line of `in` with `from_stdin`, else NODEWEAVE_PASSWORD (empty
// when not set). Nothing, with the reason on `err`, when the input is empty or the password is too
// long for a login.
std::optional<std::string> read_login_password(bool from_stdin, std::istream& in, std::ostream& err);

// Whether standard input is a terminal someone can answer a question at.
bool interactive();

// Asks `question` on `err` and reads the answer from standard input: yes for "y" or "yes" (any
// case), no for anything else or the end of the input.
bool confirm(std::ostream& err, const std::string& question);

} // namespace nw::cli
