// nodeweave-vcomd: the virtual COM ports of one user (or, as root, of the system) in one
// single-threaded epoll loop: the ports (port.h), the watch that sees applications open and close
// them, the control socket (the protocol of vcom/vcom_protocol.h) and the saved state.
#pragma once

#include "port.h"

#include "vcom/vcom_paths.h"

#include <string>

namespace nw::vcomd {

struct DaemonOptions {
    VcomdPaths paths;
    bool system = false; // links in /dev, the dialout group may use the ports and the socket
    bool verbose = false;
    int max_seconds = 0; // 0: until SIGTERM or SIGINT
    PortTimings timings;
};

// Serves until a stop signal (or the time limit); returns the exit code. Problems go to stderr.
int run_daemon(const DaemonOptions& options);

} // namespace nw::vcomd
