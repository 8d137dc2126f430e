// Starting other programs: always from an argument vector, never through a shell, so an address or
// a name can never be read as a command.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nw {

// The full name of `name` as the program search would find it: `name` itself when it holds a
// slash and is an executable file, else the first executable `dir/name` along `path` (a PATH-style
// list; the process's PATH when null). Nothing when there is none.
std::optional<std::string> find_program(std::string_view name, const char* path = nullptr);

// Starts argv[0] (searched along PATH) with the arguments that follow, in a session of its own,
// and does not wait for it; it is reaped when it ends. 0 when it started, else the errno.
int start_detached(const std::vector<std::string>& argv);

// Runs argv to its end with the same standard streams and returns its exit status (0..255), or -1
// when it could not be started, was killed by a signal, or outlived `limit` (it is then killed).
int run_to_end(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

// The full name of the running program (for starting another copy of itself); empty when unknown.
std::string self_program();

} // namespace nw
