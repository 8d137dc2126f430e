// The 300-byte management datagram of the discovery protocol (UDP port 55954), laid out like a
// BOOTP message: builders for every request the workstation sends, and the acceptance and
// decoding of what devices send back.
#pragma once

#include "common/address.h"
#include "discovery/device_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace nw {

constexpr std::uint16_t kManagementPort = 55954;
constexpr std::uint32_t kManagementMagic = 55954;
constexpr std::size_t kPacketSize = 300;
inline Ipv4 multicast_group() { return make_ipv4(224, 10, 7, 26); }

enum PacketOp : std::uint8_t {
    OP_NETWORK_SET = 0,
    OP_DEVICE_REPLY = 1,
    OP_SEARCH = 2,
    OP_RESET_ACK = 3,
    OP_REBOOT = 5,
    OP_LOCATE = 7,
    OP_ERASE = 8,
    OP_PAIRING = 11,
};

// Byte offsets of the fields.
namespace pkt {
constexpr std::size_t op = 0, htype = 1, hlen = 2, hops = 3, magic = 4;
constexpr std::size_t alt_ip = 8, device_ip = 12, new_ip = 16, requester_ip = 20, target_ip = 20;
constexpr std::size_t gateway = 24, mac = 28, model = 44, model_len = 16;
constexpr std::size_t auth_kind = 70, credentials = 71;
constexpr std::size_t protocol_level = 88, flag89 = 89, host_name = 90, host_name_len = 16;
constexpr std::size_t dhcp = 106, serial_ports = 107, kernel_minor = 108, kernel_major = 109;
constexpr std::size_t ap_info = 110, port_status = 132, port_status_len = 16;
constexpr std::size_t netmask = 236, ip_count = 244, extra_ips = 248, end_mark = 254;
} // namespace pkt

struct ManagementPacket {
    std::array<std::uint8_t, kPacketSize> bytes{};

    std::uint8_t op() const { return bytes[pkt::op]; }
    const std::uint8_t* data() const { return bytes.data(); }
};

// SEARCHTYPE: how the active search finds devices (the numbers are the ones profiles hold).
enum class SearchType { broadcast = 1, ip = 2, mac = 3 };

// The active search and its filter lists, as the table keeps them for the reply filter.
struct SearchCriteria {
    SearchType search_type = SearchType::broadcast;
    std::vector<Ipv4> singles;
    std::vector<std::pair<Ipv4, Ipv4>> ranges; // (from, to), either order accepted by the filter
    int range_rate = 10;                        // unicast requests per second in range sweeps
    std::vector<MacAddress> macs;
    bool mac_range = false;
    MacAddress mac_from = {0, 0, 0, 0, 0, 0};
    MacAddress mac_to = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    bool terminal_only = false; // SHOWTERMINALSERVERONLY
};

ManagementPacket build_search(Ipv4 requester_ip);
ManagementPacket build_network_set(const DeviceRecord& record, bool new_dhcp, Ipv4 requester_ip);
ManagementPacket build_locate(const DeviceRecord& record);
ManagementPacket build_reboot(const DeviceRecord& record);
ManagementPacket build_erase(const DeviceRecord& record);
// `auth_kind` 2 and the record's credentials at byte 71: the user name buffer, then a space and the
// password buffer right after the user name's text.
void write_credentials(ManagementPacket& packet, const DeviceRecord& record);

// Overwrites the credentials of a network-set, reboot or erase request with '*' (bytes 71 up to
// the host name for network set, up to the end of the password buffer for the others), so a copy
// of a datagram can be written to a diagnostic log. Other datagrams are left alone.
void mask_credentials(std::uint8_t* data, std::size_t length);

// The kind of an accepted datagram (OP_DEVICE_REPLY or OP_RESET_ACK); nothing for a datagram to be
// ignored (shorter than 300 bytes, wrong magic, any other op).
std::optional<PacketOp> classify(const std::uint8_t* buffer, std::size_t length);

// A record from an accepted device reply (at least 300 bytes), or nothing when the search filter
// or the terminal-server setting drops it.
std::optional<DeviceRecord> decode_reply(const std::uint8_t* packet, const SearchCriteria& criteria);

// The address in an OP_RESET_ACK datagram.
Ipv4 decode_reset_ack(const std::uint8_t* packet);

// True when the reply passes the filter of the active search type (without the terminal-server
// rule); `ip_out` receives the address the record is to show (the alternative address when only it
// matched a single address).
bool passes_search_filter(const std::uint8_t* packet, const SearchCriteria& criteria, Ipv4& ip_out);

} // namespace nw
