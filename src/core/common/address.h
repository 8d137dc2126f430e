// IPv4 and MAC address values and their text forms.
//
// An IPv4 address is held as a 32-bit value in network order: its bytes in memory are the four
// address bytes, first octet first, exactly as they travel in a datagram.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nw {

using Ipv4 = std::uint32_t; // network order
using MacAddress = std::array<std::uint8_t, 6>;

// Builds a network-order address from its four octets.
Ipv4 make_ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);
// The four octets, first octet first.
std::array<std::uint8_t, 4> ipv4_octets(Ipv4 ip);
// Host-order numeric value, for ordering and arithmetic.
std::uint32_t ipv4_host(Ipv4 ip);
Ipv4 ipv4_from_host(std::uint32_t host);

// Strict dotted decimal (four parts 0..255); any address including 255.255.255.255.
std::optional<Ipv4> parse_ipv4(std::string_view text);
// "%d.%d.%d.%d"
std::string format_ipv4(Ipv4 ip);
bool is_multicast(Ipv4 ip);

constexpr Ipv4 kLimitedBroadcast = 0xFFFFFFFFu;

// Six upper-case two-digit bytes joined by ":"; empty text for FF:FF:FF:FF:FF:FF, which marks a
// device entered by hand.
std::string format_mac(const MacAddress& mac);
// Always the six bytes, upper case, even for FF:FF:FF:FF:FF:FF.
std::string format_mac_always(const MacAddress& mac);
// Splits at ":" and converts up to six parts of exactly two hexadecimal digits each; fewer than
// six parts leave the remaining bytes 0; empty text or a part of another length fails.
std::optional<MacAddress> parse_mac(std::string_view text);

} // namespace nw
