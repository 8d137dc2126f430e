// The configuration protocol seen from a device: it takes request records as they arrive on a
// connection, checks the login, keeps per-port state, and answers each record with its reply.
// No sockets here; the server loop feeds bytes in and writes the replies out.
#pragma once

#include "fleet.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace nw::sim {

// A port's link data per mode (1..4), as the device holds it: the short 8-byte form for most
// families, the extended layouts (11, 13, 2 + 11 x groups bytes) for the Lu family, 26 bytes for
// the two-LAN mode.
struct PortLinkData {
    std::array<std::vector<std::uint8_t>, 5> by_mode;
};

struct ConfigCounters {
    std::uint64_t logins = 0;  // accepted
    std::uint64_t refused = 0; // refused logins
    std::uint64_t requests = 0;
    std::uint64_t password_changes = 0;
};

// Network values set over TCP wait for the record that applies them.
struct PendingNetwork {
    std::optional<Ipv4> ip, gateway, netmask;
};

// The live configuration state of one device.
struct ConfigLive {
    std::vector<PortLinkData> links;
    ConfigCounters counts;
    PendingNetwork pending;
};

// One TCP connection's state on the device side.
struct ConfigConnection {
    bool login_seen = false;
    bool logged_in = false;
    int port = 1;                      // selected serial port; 0 when the selection was invalid
    std::vector<std::uint8_t> pending; // received bytes not yet forming a whole record
};

struct ConfigOutcome {
    std::vector<std::uint8_t> reply;
    std::vector<std::size_t> record_ends; // where each record of the reply ends (one past it)
    int records = 0;              // records handled
    bool network_applied = false; // the device took new network values
    bool overflow = false;        // the connection sent too much without a record end
};

ConfigLive initial_config(const SimDevice& device);

// Appends `data` to the connection's pending bytes and handles every whole record in them.
ConfigOutcome handle_config_bytes(SimDevice& device, ConfigLive& live, ConfigConnection& connection,
                                  const std::uint8_t* data, std::size_t length, bool echo_differs);

// Where a port's data travels as its current settings say: the local port of the TCP server mode
// (mode 1), the destination of the TCP client mode (mode 2); mode 0 for every other mode.
struct DataLink {
    int mode = 0;
    Ipv4 ip = 0;
    std::uint16_t port = 0;
    bool operator==(const DataLink&) const = default;
};
DataLink data_link(const SimDevice& device, const ConfigLive& live, int port);

// The state of one port (1..n) as JSON for the control socket; null for a port the device lacks.
nlohmann::json port_state_json(const SimDevice& device, const ConfigLive& live, int port);

} // namespace nw::sim
