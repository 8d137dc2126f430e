// The nodeweave command line as a function, so that it runs in-process as well as from main.
#pragma once

#include <iosfwd>

namespace nw::cli {

// Parses the command line and runs the chosen command: the operator's input on `in`, results on
// `out`, messages on `err`. Returns the process exit code (exit_codes.h).
int run(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace nw::cli
