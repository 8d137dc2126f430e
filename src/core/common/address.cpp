/*
 * Converts IPv4 and MAC addresses between their value and text forms. IPv4 values keep network
 * byte order in memory, and ntohl and htonl give host-order numbers for ordering and arithmetic.
 */
#include "common/address.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace nw {

// A byte copy makes the value's memory match wire order on any host; 192, 168, 1, 10 gives the
// bytes C0 A8 01 0A.
Ipv4 make_ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    const std::uint8_t bytes[4] = {a, b, c, d};
    Ipv4 ip;
    std::memcpy(&ip, bytes, 4);
    return ip;
}

std::array<std::uint8_t, 4> ipv4_octets(Ipv4 ip) {
    std::array<std::uint8_t, 4> out{};
    std::memcpy(out.data(), &ip, 4);
    return out;
}

std::uint32_t ipv4_host(Ipv4 ip) { return ntohl(ip); }
Ipv4 ipv4_from_host(std::uint32_t host) { return htonl(host); }

std::optional<Ipv4> parse_ipv4(std::string_view text) {
    unsigned parts[4] = {0, 0, 0, 0};
    int part = 0;
    int digits = 0;
    for (char ch : text) {
        if (ch >= '0' && ch <= '9') {
            // A fourth digit fails even when it is a leading zero, so "0001" is refused and "001"
            // gives 1; the 255 check catches "256" on its third digit.
            if (++digits > 3) return std::nullopt;
            parts[part] = parts[part] * 10 + static_cast<unsigned>(ch - '0');
            if (parts[part] > 255) return std::nullopt;
        } else if (ch == '.') {
            // Refuses an empty part, as in "1..2.3" or ".1.2.3", and any fifth part.
            if (digits == 0 || part == 3) return std::nullopt;
            ++part;
            digits = 0;
        } else {
            return std::nullopt;
        }
    }
    // Needs exactly four non-empty parts, so "1.2.3", "1.2.3." and empty text all fail.
    if (part != 3 || digits == 0) return std::nullopt;
    return make_ipv4(static_cast<std::uint8_t>(parts[0]), static_cast<std::uint8_t>(parts[1]),
                     static_cast<std::uint8_t>(parts[2]), static_cast<std::uint8_t>(parts[3]));
}

std::string format_ipv4(Ipv4 ip) {
    const auto o = ipv4_octets(ip);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", o[0], o[1], o[2], o[3]);
    return buf;
}

bool is_multicast(Ipv4 ip) { return (ipv4_octets(ip)[0] & 0xF0) == 0xE0; }

std::string format_mac_always(const MacAddress& mac) {
    char buf[18];
    std::snprintf(buf, sizeof buf, "%.2X:%.2X:%.2X:%.2X:%.2X:%.2X", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return buf;
}

std::string format_mac(const MacAddress& mac) {
    static constexpr MacAddress kNone = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (mac == kNone) return {};
    return format_mac_always(mac);
}

static int hex_value(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

std::optional<MacAddress> parse_mac(std::string_view text) {
    if (text.empty()) return std::nullopt;
    MacAddress mac{};
    std::size_t index = 0;
    std::size_t start = 0;
    // Each pass takes one part up to the next ":" or the end of the text.
    while (index < 6) {
        const std::size_t colon = text.find(':', start);
        const std::string_view part =
            text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        // A trailing ":" leaves an empty part, so "0A:" fails.
        if (part.size() != 2) return std::nullopt;
        const int hi = hex_value(part[0]);
        const int lo = hex_value(part[1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        mac[index++] = static_cast<std::uint8_t>(hi * 16 + lo);
        // The last part ends the loop early, so "0A:0B" gives 0A:0B:00:00:00:00.
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    return mac;
}

} // namespace nw
