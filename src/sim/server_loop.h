// The simulator's sockets and its single-threaded poll loop.
#pragma once

#include "fleet_server.h"

#include <cstdint>
#include <string>

namespace nw::sim {

struct LoopOptions {
    Ipv4 bind_ip = 0; // 0.0.0.0
    std::uint16_t port = kManagementPort;
    std::string record_path;  // empty: no record
    std::string control_path; // empty: no control socket
    std::string ready_path;   // empty: no ready file
    std::string iface;        // empty: addresses are not added anywhere
    int max_seconds = 0;      // 0: until SIGTERM or SIGINT
    bool any_netns = false;   // skip the private-network check
    bool tcp = true;          // serve the configuration side (TCP listeners per device)
};

// Opens everything, serves until a stop signal or the time limit, closes and removes what it
// made. Returns the process exit code; problems are reported on stderr.
int run_fleet(FleetServer& server, const LoopOptions& options);

} // namespace nw::sim
