#pragma once

namespace nw::cli {

// Exit codes shared by every command of the tool.
enum ExitCode : int {
    kExitOk = 0,
    kExitRefused = 1,  // the device refused or did not confirm; also a local failure
    kExitUsage = 2,    // the command line is wrong
    kExitNotFound = 3, // nothing found, or the device is not reachable
};

} // namespace nw::cli
