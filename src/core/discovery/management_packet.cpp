/*
 * Builds and reads the fixed 300-byte management datagram. Requests are assembled in a zero-filled
 * ManagementPacket by writing the common header and then op-specific fields at the pkt offsets.
 * Received buffers are first accepted by classify, and device replies then pass through the active
 * SearchCriteria filter on their way to a DeviceRecord. The magic and the address count are stored
 * little-endian, while addresses are copied byte for byte as Ipv4 holds them. Network set, reboot
 * and erase share one credential writer, and mask_credentials blanks those same bytes for logging.
 */
#include "discovery/management_packet.h"

#include "common/fixed_text.h"

#include <algorithm>
#include <cstring>

namespace nw {

namespace {

// Every outgoing request starts this way. classify and mask_credentials reject a datagram whose
// bytes 4..7 do not read back as kManagementMagic in little-endian order.
void write_header(ManagementPacket& p, PacketOp op) {
    p.bytes[pkt::op] = op;
    p.bytes[pkt::htype] = 1;
    p.bytes[pkt::hlen] = 6;
    p.bytes[pkt::hops] = 0;
    p.bytes[pkt::magic + 0] = kManagementMagic & 0xFF;
    p.bytes[pkt::magic + 1] = (kManagementMagic >> 8) & 0xFF;
    p.bytes[pkt::magic + 2] = (kManagementMagic >> 16) & 0xFF;
    p.bytes[pkt::magic + 3] = (kManagementMagic >> 24) & 0xFF;
}

void put_ip(ManagementPacket& p, std::size_t at, Ipv4 ip) { std::memcpy(&p.bytes[at], &ip, 4); }

Ipv4 get_ip(const std::uint8_t* packet, std::size_t at) {
    Ipv4 ip;
    std::memcpy(&ip, packet + at, 4);
    return ip;
}

std::uint32_t get_le32(const std::uint8_t* packet, std::size_t at) {
    return static_cast<std::uint32_t>(packet[at]) | static_cast<std::uint32_t>(packet[at + 1]) << 8 |
           static_cast<std::uint32_t>(packet[at + 2]) << 16 | static_cast<std::uint32_t>(packet[at + 3]) << 24;
}

void put_le32(ManagementPacket& p, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p.bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Two steps, in this order, so that a long user name or password runs on into the following bytes
// exactly as devices expect: the whole user-name buffer first, then a space and the whole password
// buffer right after the user name's text.
void put_credentials(ManagementPacket& p, const DeviceRecord& r) {
    // Example: the user name admin (length 5) puts the space at byte 76 and the 20 password bytes
    // at 77..96, so the password buffer runs past byte 90.
    p.bytes[pkt::auth_kind] = 2;
    std::memcpy(&p.bytes[pkt::credentials], r.user_name, 20);
    const std::size_t user_len = bounded_length(r.user_name, sizeof r.user_name);
    const std::size_t at = pkt::credentials + user_len;
    p.bytes[at] = ' ';
    std::memcpy(&p.bytes[at + 1], r.password, 20);
}

ManagementPacket build_addressed(PacketOp op, const DeviceRecord& r, bool with_credentials) {
    ManagementPacket p;
    write_header(p, op);
    // target_ip and requester_ip share byte 20, so addressed requests carry the device's address
    // where a search carries the sender's.
    put_ip(p, pkt::target_ip, r.ip);
    std::memcpy(&p.bytes[pkt::mac], r.mac.data(), 6);
    if (with_credentials) put_credentials(p, r);
    return p;
}

// Unsigned byte-wise order of the four address bytes, which is numeric order.
bool ip_between(Ipv4 ip, Ipv4 a, Ipv4 b) {
    const std::uint32_t v = ipv4_host(ip), lo = std::min(ipv4_host(a), ipv4_host(b)),
                        hi = std::max(ipv4_host(a), ipv4_host(b));
    return v >= lo && v <= hi;
}

bool mac_between(const MacAddress& mac, const MacAddress& a, const MacAddress& b) {
    // Either order of the bounds is accepted, and both ends are inclusive.
    const MacAddress& lo = a < b ? a : b;
    const MacAddress& hi = a < b ? b : a;
    return !(mac < lo) && !(hi < mac);
}

} // namespace

bool same_identity(const DeviceRecord& a, const DeviceRecord& b) {
    // Only the model buffer, address and MAC are compared, so records that differ in host name,
    // credentials or other fields still match.
    return std::memcmp(a.model, b.model, sizeof a.model) == 0 && a.ip == b.ip && a.mac == b.mac;
}

ManagementPacket build_search(Ipv4 requester_ip) {
    ManagementPacket p;
    write_header(p, OP_SEARCH);
    put_ip(p, pkt::requester_ip, requester_ip);
    return p;
}

ManagementPacket build_network_set(const DeviceRecord& r, bool new_dhcp, Ipv4 requester_ip) {
    ManagementPacket p;
    write_header(p, OP_NETWORK_SET);
    // With new_dhcp the address, gateway and mask fields stay zero and the dhcp byte is 1.
    put_ip(p, pkt::new_ip, new_dhcp ? 0 : r.ip);
    put_ip(p, pkt::requester_ip, requester_ip);
    put_ip(p, pkt::gateway, new_dhcp ? 0 : r.gateway);
    std::memcpy(&p.bytes[pkt::mac], r.mac.data(), 6);
    put_credentials(p, r);
    // The host name goes in after the credentials and so replaces any credential bytes that reach
    // into its field; devices read it from here.
    std::memcpy(&p.bytes[pkt::host_name], r.host_name, pkt::host_name_len);
    p.bytes[pkt::dhcp] = new_dhcp ? 1 : 0;
    put_ip(p, pkt::netmask, new_dhcp ? 0 : r.netmask);
    // Extra addresses are written only for a record with more than one address. The count is
    // capped at 3, so at most two extra addresses follow: ip_count 5 writes the count 3, then
    // extra_ips[0] and extra_ips[1].
    if (r.ip_count > 1) {
        const int count = std::min(r.ip_count, 3);
        put_le32(p, pkt::ip_count, static_cast<std::uint32_t>(count));
        for (int i = 0; i < count - 1; ++i) put_ip(p, pkt::extra_ips + 4 * i, r.extra_ips[i]);
    }
    p.bytes[pkt::end_mark] = 0xFF;
    p.bytes[pkt::end_mark + 1] = 0xFF;
    return p;
}

void write_credentials(ManagementPacket& p, const DeviceRecord& r) { put_credentials(p, r); }

ManagementPacket build_locate(const DeviceRecord& r) { return build_addressed(OP_LOCATE, r, false); }
ManagementPacket build_reboot(const DeviceRecord& r) { return build_addressed(OP_REBOOT, r, true); }
ManagementPacket build_erase(const DeviceRecord& r) { return build_addressed(OP_ERASE, r, true); }

void mask_credentials(std::uint8_t* data, std::size_t length) {
    if (data == nullptr || length < kPacketSize || get_le32(data, pkt::magic) != kManagementMagic) return;
    std::size_t end = 0;
    switch (data[pkt::op]) {
    case OP_NETWORK_SET:
        // Masks bytes 71..89, stopping where build_network_set wrote the host name.
        end = pkt::host_name;
        break;
    case OP_REBOOT:
    case OP_ERASE:
        // The longest user name (20 bytes), the space and the password buffer (20 bytes).
        end = pkt::credentials + 20 + 1 + 20;
        break;
    default:
        return;
    }
    // For reboot or erase this is bytes 71..111, the furthest the credentials reach with a
    // 20-character user name.
    std::memset(data + pkt::credentials, '*', end - pkt::credentials);
}

std::optional<PacketOp> classify(const std::uint8_t* buffer, std::size_t length) {
    if (buffer == nullptr || length < kPacketSize) return std::nullopt;
    if (get_le32(buffer, pkt::magic) != kManagementMagic) return std::nullopt;
    // Every other op, including the request ops this file builds, yields nullopt.
    switch (buffer[pkt::op]) {
    case OP_DEVICE_REPLY:
        return OP_DEVICE_REPLY;
    case OP_RESET_ACK:
        return OP_RESET_ACK;
    default:
        return std::nullopt;
    }
}

Ipv4 decode_reset_ack(const std::uint8_t* packet) { return get_ip(packet, pkt::device_ip); }

bool passes_search_filter(const std::uint8_t* packet, const SearchCriteria& c, Ipv4& ip_out) {
    const Ipv4 device_ip = get_ip(packet, pkt::device_ip);
    // ip_out is set before any check, so it holds the device address even when false is returned.
    ip_out = device_ip;
    if (c.search_type == SearchType::ip) {
        for (const auto& [from, to] : c.ranges)
            if (ip_between(device_ip, from, to)) return true;
        for (Ipv4 single : c.singles)
            if (single == device_ip) return true;
        // The alternative address is matched only against single addresses, never ranges, and only
        // after the device address has failed both lists.
        const Ipv4 alt_ip = get_ip(packet, pkt::alt_ip);
        for (Ipv4 single : c.singles) {
            if (single == alt_ip) {
                ip_out = alt_ip;
                return true;
            }
        }
        return false;
    }
    if (c.search_type == SearchType::mac) {
        MacAddress mac;
        std::memcpy(mac.data(), packet + pkt::mac, 6);
        // A MAC search uses either the range or the list, not both.
        if (c.mac_range) return mac_between(mac, c.mac_from, c.mac_to);
        return std::find(c.macs.begin(), c.macs.end(), mac) != c.macs.end();
    }
    return true;
}

std::optional<DeviceRecord> decode_reply(const std::uint8_t* packet, const SearchCriteria& criteria) {
    Ipv4 ip = 0;
    if (!passes_search_filter(packet, criteria, ip)) return std::nullopt;

    DeviceRecord r;
    // That trailing NUL is what lets the strcmp against kTwoAddressModel stop inside the buffer.
    std::memcpy(r.model, packet + pkt::model, pkt::model_len); // bytes 16..19 stay NUL
    r.ip = ip;
    std::memcpy(r.mac.data(), packet + pkt::mac, 6);
    // The kernel bytes arrive minor first.
    r.kernel_major = packet[pkt::kernel_major];
    r.kernel_minor = packet[pkt::kernel_minor];
    std::memcpy(r.ap_info, packet + pkt::ap_info, sizeof r.ap_info);
    r.gateway = get_ip(packet, pkt::gateway);
    r.netmask = get_ip(packet, pkt::netmask);
    r.serial_ports = packet[pkt::serial_ports];
    r.locate_tick = kNotLocating;

    if (std::strcmp(r.model, kTwoAddressModel) == 0) {
        // The count is read only for the two-address model. Other records keep the ip_count that
        // DeviceRecord starts with.
        r.ip_count = static_cast<std::int32_t>(get_le32(packet, pkt::ip_count));
        if (r.ip_count > 3) r.ip_count = 3;
        // Any value can arrive here, INT_MIN among them: count the extra addresses without
        // arithmetic that could overflow.
        const int extras = r.ip_count > 1 ? r.ip_count - 1 : 0;
        for (int i = 0; i < extras; ++i) r.extra_ips[i] = get_ip(packet, pkt::extra_ips + 4 * i);
    }
    // Six bytes copy the terminating NUL too, so every decoded record gets this user name.
    std::memcpy(r.user_name, "admin", 6);

    // The AP information field is not guaranteed to be terminated inside the datagram; search only
    // within its 126 bytes.
    const std::string_view ap(r.ap_info, bounded_length(r.ap_info, sizeof r.ap_info));
    if (ap.find("TerminalSrv") != std::string_view::npos) {
        std::memcpy(r.port_status, packet + pkt::port_status, pkt::port_status_len);
    } else if (criteria.terminal_only) {
        return std::nullopt;
    }

    const char* host = reinterpret_cast<const char*>(packet + pkt::host_name);
    // Copies the host name up to its first NUL within the 16-byte field.
    std::memcpy(r.host_name, host, bounded_length(host, pkt::host_name_len));
    r.dhcp = packet[pkt::dhcp];
    r.reply_flag89 = packet[pkt::flag89];
    r.protocol_level = packet[pkt::protocol_level];
    return r;
}

} // namespace nw
