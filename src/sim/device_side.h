// The management datagram seen from a device: the reply it sends to a search, and what it reads
// out of the requests addressed to it. Everything works on a buffer of known length and never
// reads past it.
#pragma once

#include "fleet.h"

#include "discovery/management_packet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace nw::sim {

using Datagram = std::array<std::uint8_t, kPacketSize>;

// A request a device looks at: at least 300 bytes with the magic number (little-endian) at 4..7.
bool is_management_request(const std::uint8_t* data, std::size_t length);

// The 300-byte reply of `device` to a search.
Datagram build_device_reply(const SimDevice& device);

// The credential text at byte 71 up to its NUL. Network-set requests carry the new host name from
// byte 90 on, so for them the text stops before 90. Needs a full 300-byte request.
std::string credential_text(const std::uint8_t* request);

// Whether the credentials in a reboot, erase or network-set request are the device's
// "user password" text (user name, one space, password).
bool credentials_match(const SimDevice& device, const std::uint8_t* request);

// New network identity carried by a network-set request.
struct NetworkChange {
    Ipv4 ip = 0;
    Ipv4 netmask = 0;
    Ipv4 gateway = 0;
    std::string host_name;
    bool dhcp = false;
    std::optional<std::uint32_t> ip_count; // only for the two-address model
    std::vector<Ipv4> extra_ips;
};

NetworkChange read_network_set(const std::uint8_t* request, bool two_address_model);

// Applies a change the way a device takes it. With DHCP chosen the request carries 0.0.0.0 for
// address, mask and gateway; the device keeps what it has (as if its lease gave the same). Returns
// the addresses the device newly uses.
std::vector<Ipv4> apply_network_change(SimDevice& device, const NetworkChange& change);

} // namespace nw::sim
