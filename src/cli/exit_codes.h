#pragma once

#include "commands/command_context.h"

namespace nw::cli {

// Exit codes shared by every command of the tool.
enum ExitCode : int {
    kExitOk = 0,
    kExitRefused = 1,  // the device refused or did not confirm; also a local failure
    kExitUsage = 2,    // the command line is wrong
    kExitNotFound = 3, // nothing found, or the device is not reachable
};

// The one mapping of a command's outcome to the tool's exit code.
constexpr ExitCode exit_code_of(Outcome outcome) {
    switch (outcome) {
    case Outcome::done:
        return kExitOk;
    case Outcome::invalid:
    case Outcome::unavailable:
        return kExitUsage;
    case Outcome::nothing:
    case Outcome::unreachable:
        return kExitNotFound;
    case Outcome::cancelled:
    case Outcome::not_sent:
    case Outcome::not_supported:
    case Outcome::refused:
    case Outcome::skipped:
        return kExitRefused;
    }
    return kExitRefused;
}

} // namespace nw::cli
