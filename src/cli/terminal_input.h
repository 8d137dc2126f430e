// Reading from the operator at a terminal: secrets without echo, and yes/no confirmations.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace nw::cli {

// One line of `in` without its line end; nothing at the end of the input. When `in` is the
// program's standard input and that is a terminal, what is typed is not echoed.
std::optional<std::string> read_secret_line(std::istream& in);

// Whether standard input is a terminal someone can answer a question at.
bool interactive();

// Asks `question` on `err` and reads the answer from standard input: yes for "y" or "yes" (any
// case), no for anything else or the end of the input.
bool confirm(std::ostream& err, const std::string& question);

} // namespace nw::cli
