/*
 * Builds the 300-byte reply a simulated device sends to a search and reads fields out of requests
 * addressed to it. Small helpers copy IPv4 addresses as raw bytes, little-endian 32-bit numbers
 * and NUL-bounded text at the offsets named in pkt. A datagram is first checked with
 * is_management_request; the readers after it assume a full 300-byte request. credentials_match
 * and read_network_set take apart a network-set request, and apply_network_change writes the
 * result into the device and returns the addresses that are new.
 */
#include "device_side.h"

#include <algorithm>
#include <cstring>

namespace nw::sim {

namespace {

// The address is copied in its in-memory byte order, so the datagram holds exactly the bytes of
// the Ipv4 value with no swapping.
void put_ip(Datagram& d, std::size_t at, Ipv4 ip) { std::memcpy(d.data() + at, &ip, 4); }

Ipv4 get_ip(const std::uint8_t* p, std::size_t at) {
    Ipv4 ip;
    std::memcpy(&ip, p + at, 4);
    return ip;
}

// Least significant byte first: 0x12345678 written at `at` becomes 78 56 34 12.
void put_le32(Datagram& d, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t get_le32(const std::uint8_t* p, std::size_t at) {
    return static_cast<std::uint32_t>(p[at]) | static_cast<std::uint32_t>(p[at + 1]) << 8 |
           static_cast<std::uint32_t>(p[at + 2]) << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
}

// Copies at most `room` bytes and adds no terminator; the datagram in build_device_reply starts
// zeroed, so shorter text stays NUL-padded, while text of `room` bytes or more fills the field
// with no NUL.
void put_text(Datagram& d, std::size_t at, std::size_t room, const std::string& text) {
    std::memcpy(d.data() + at, text.data(), std::min(room, text.size()));
}

// Text from `at` up to a NUL or `end`, whichever comes first.
std::string get_text(const std::uint8_t* p, std::size_t at, std::size_t end) {
    std::string out;
    for (std::size_t i = at; i < end && p[i] != 0; ++i) out.push_back(static_cast<char>(p[i]));
    return out;
}

} // namespace

// The length is checked before the magic is read, so reading bytes 4..7 never goes past a short
// buffer.
bool is_management_request(const std::uint8_t* data, std::size_t length) {
    return data != nullptr && length >= kPacketSize && get_le32(data, pkt::magic) == kManagementMagic;
}

Datagram build_device_reply(const SimDevice& device) {
    // Value-initialised, so every field not set below goes out as zero bytes.
    Datagram d{};
    d[pkt::op] = OP_DEVICE_REPLY;
    d[pkt::htype] = 1;
    d[pkt::hlen] = 6;
    put_le32(d, pkt::magic, kManagementMagic);
    put_ip(d, pkt::alt_ip, device.alt_ip);
    put_ip(d, pkt::device_ip, device.ip);
    put_ip(d, pkt::gateway, device.gateway);
    std::memcpy(d.data() + pkt::mac, device.mac.data(), 6);
    put_text(d, pkt::model, pkt::model_len, device.model);
    d[pkt::protocol_level] = device.protocol_level;
    d[pkt::flag89] = device.flag89;
    put_text(d, pkt::host_name, pkt::host_name_len, device.host_name);
    d[pkt::dhcp] = device.dhcp ? 1 : 0;
    d[pkt::serial_ports] = device.serial_ports;
    d[pkt::kernel_minor] = device.kernel_minor;
    d[pkt::kernel_major] = device.kernel_major;
    // The firmware text keeps a terminating NUL inside its 126 bytes.
    put_text(d, pkt::ap_info, pkt::netmask - pkt::ap_info - 1, device.ap_info);
    // The port status field is filled only when the firmware text names TerminalSrv and the device
    // has a non-empty status.
    if (device.ap_info.find("TerminalSrv") != std::string::npos && !device.port_status.empty())
        put_text(d, pkt::port_status, pkt::port_status_len, device.port_status);
    put_ip(d, pkt::netmask, device.netmask);
    // The address count and extra addresses are written only for a device that has either; at most
    // two extras fit in the area.
    if (device.ip_count != 0 || !device.extra_ips.empty()) {
        put_le32(d, pkt::ip_count, device.ip_count);
        for (std::size_t i = 0; i < device.extra_ips.size() && i < 2; ++i)
            put_ip(d, pkt::extra_ips + 4 * i, device.extra_ips[i]);
    }
    return d;
}

std::string credential_text(const std::uint8_t* request) {
    // For a network-set request the text is bounded by the host name's offset, otherwise by the
    // end of the packet.
    const std::size_t end = request[pkt::op] == OP_NETWORK_SET ? pkt::host_name : kPacketSize;
    return get_text(request, pkt::credentials, end);
}

bool credentials_match(const SimDevice& device, const std::uint8_t* request) {
    const std::string expected = device.user + " " + device.password;
    if (request[pkt::op] != OP_NETWORK_SET) return get_text(request, pkt::credentials, kPacketSize) == expected;
    // The host name overwrites everything from byte 90, so only the bytes before it can be
    // checked: they must be the expected text, NUL-padded, as far as they reach.
    const std::size_t room = pkt::host_name - pkt::credentials;
    // Compares byte by byte with 0 past the end of the expected text: for "ab cd" bytes 0..4 must
    // match and every later byte up to the host name must be 0. If the expected text is longer
    // than `room`, only its first `room` bytes are checked.
    for (std::size_t i = 0; i < room; ++i) {
        const std::uint8_t want = i < expected.size() ? static_cast<std::uint8_t>(expected[i]) : 0;
        if (request[pkt::credentials + i] != want) return false;
    }
    return true;
}

NetworkChange read_network_set(const std::uint8_t* request, bool two_address_model) {
    NetworkChange c;
    c.ip = get_ip(request, pkt::new_ip);
    c.gateway = get_ip(request, pkt::gateway);
    c.netmask = get_ip(request, pkt::netmask);
    c.host_name = get_text(request, pkt::host_name, pkt::host_name + pkt::host_name_len);
    c.dhcp = request[pkt::dhcp] != 0;
    if (two_address_model) {
        const std::uint32_t count = get_le32(request, pkt::ip_count);
        c.ip_count = count;
        // A count above 3 still means at most two further addresses: that is all the area holds.
        const std::size_t extra = count > 1 ? std::min<std::uint32_t>(count, 3) - 1 : 0;
        for (std::size_t i = 0; i < extra; ++i) c.extra_ips.push_back(get_ip(request, pkt::extra_ips + 4 * i));
    }
    return c;
}

std::vector<Ipv4> apply_network_change(SimDevice& device, const NetworkChange& change) {
    // Taken before any change, so the result lists only addresses the device did not use before.
    const std::vector<Ipv4> before = device.addresses();
    device.dhcp = change.dhcp;
    // With DHCP on, or an address of 0, the current address, mask and gateway stay as they are.
    if (!change.dhcp && change.ip != 0) {
        device.ip = change.ip;
        device.netmask = change.netmask;
        device.gateway = change.gateway;
    }
    device.host_name = change.host_name;
    // ip_count is set only when read_network_set was told this is the two-address model, so other
    // models keep their count and extra addresses.
    if (change.ip_count) {
        device.ip_count = *change.ip_count;
        device.extra_ips = change.extra_ips;
    }
    std::vector<Ipv4> added;
    for (Ipv4 ip : device.addresses())
        if (std::find(before.begin(), before.end(), ip) == before.end()) added.push_back(ip);
    return added;
}

} // namespace nw::sim
