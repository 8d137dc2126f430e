// One discovered device, as the device table holds it.
#pragma once

#include "common/address.h"

#include <cstdint>

namespace nw {

constexpr std::uint32_t kNotLocating = 0xFFFFFFFFu;
// The tick a locate request is stamped with. The one tick value that means "not located" is taken
// as the tick before it, so a request sent at that very millisecond does not end the locating.
constexpr std::uint32_t locate_stamp(std::uint32_t now) { return now == kNotLocating ? now - 1 : now; }

// The model whose records carry a second address (the network dialog shows "IP address 2:").
inline constexpr const char* kTwoAddressModel = "Brannoc";

// Plain fixed-size fields: records are copied and compared byte by byte, and the text buffers are
// always NUL-terminated within their size.
struct DeviceRecord {
    char model[20] = {};          // at most 16 characters, NUL-padded
    Ipv4 ip = 0;                  // network order
    MacAddress mac = {};
    std::uint8_t kernel_major = 0;
    std::uint8_t kernel_minor = 0;
    char ap_info[126] = {};
    Ipv4 gateway = 0;
    Ipv4 netmask = 0;
    char port_status[20] = {};    // 16 letters (S, A, C, B, U) + 4 zero bytes
    std::uint32_t serial_ports = 0;
    std::int32_t dup_ip = 0;
    std::int32_t dup_mac = 0;
    std::int32_t missed_cycles = 0;
    char user_name[21] = {};
    char password[21] = {};       // held in memory only, never logged
    std::int32_t logged_in = 0;
    std::uint32_t locate_tick = kNotLocating;
    std::uint8_t dhcp = 0;
    char host_name[17] = {};
    std::int32_t manual = 0;
    std::int32_t ip_count = 0;
    Ipv4 extra_ips[3] = {};
    std::uint8_t protocol_level = 0;
    std::uint8_t reply_flag89 = 0;
};

// model (all 20 bytes), ip and mac: two records with equal identity keys are the same device.
bool same_identity(const DeviceRecord& a, const DeviceRecord& b);

} // namespace nw
