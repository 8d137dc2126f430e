// ICMP echo ("ping") of one address, for checking whether a new static address is already taken.
// An unprivileged ICMP datagram socket is used where the system allows it
// (net.ipv4.ping_group_range), a raw socket otherwise.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace nw {

// The Internet checksum (RFC 1071) of a byte sequence, as the 16-bit value to store in network
// order.
std::uint16_t internet_checksum(const std::uint8_t* data, std::size_t length);

// An echo request of 12 bytes: type 8, code 0, the checksum, the identifier and sequence 0 (both in
// network order), and 4 data bytes holding `tick` (little-endian).
constexpr std::size_t kEchoRequestSize = 12;
std::array<std::uint8_t, kEchoRequestSize> build_echo_request(std::uint16_t identifier, std::uint32_t tick);

// Whether a received datagram is the echo reply we wait for: at least the IP header (when
// `with_ip_header`, as raw sockets deliver it) plus 8 bytes, ICMP type 0 and our identifier.
// Where it came from is the caller's check.
bool is_echo_reply(const std::uint8_t* data, std::size_t length, bool with_ip_header, std::uint16_t identifier);

enum class IcmpSocketKind { automatic, datagram, raw };

struct EchoOptions {
    int attempts = 4;
    int wait_ms = 1000; // per attempt
    IcmpSocketKind kind = IcmpSocketKind::automatic;
};

enum class EchoResult {
    answered,  // `ip` sent an echo reply
    silent,    // no answer within the attempts
    failed,    // no ICMP socket could be opened, or a send failed
    cancelled, // `cancel` was set
};

// Sends up to `attempts` echo requests to `ip` (network order), one at a time, each followed by a
// wait for its reply. `cancel` is looked at about every 100 ms.
EchoResult icmp_echo(std::uint32_t ip, const EchoOptions& options = {}, const std::atomic<bool>* cancel = nullptr);

} // namespace nw
