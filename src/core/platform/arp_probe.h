// An ARP probe: who, if anyone, holds an IPv4 address on the local link. The request is sent from
// a packet socket with sender address 0.0.0.0 (an address probe, as duplicate-address detection
// sends it), so no host learns a mapping from it; the answer is waited for within a bound.
#pragma once

#include "common/address.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace nw {

inline constexpr std::size_t kArpPacketSize = 28;
using ArpPacket = std::array<std::uint8_t, kArpPacketSize>;

// The request for `target` from `sender_mac`, sender address 0.0.0.0: Ethernet and IPv4, op 1.
ArpPacket build_arp_probe(const MacAddress& sender_mac, Ipv4 target);
// The MAC address that claims `target` in a received ARP packet (a reply, or a request that
// announces or probes it from that host); nothing for any other packet.
std::optional<MacAddress> arp_claim(const std::uint8_t* data, std::size_t length, Ipv4 target);

struct ArpProbeResult {
    enum class Kind { answered, silent, failed } kind = Kind::failed;
    MacAddress mac = {};
    int error = 0; // errno when failed
};

// Probes `target` on interface `index` (whose own MAC is `own_mac`) `attempts` times, waiting
// `wait` after each request.
ArpProbeResult arp_probe(unsigned index, const MacAddress& own_mac, Ipv4 target,
                         std::chrono::milliseconds wait = std::chrono::milliseconds(400), int attempts = 3);

} // namespace nw
