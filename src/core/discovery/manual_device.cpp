/*
 * Validates a hand-entered address and mask, and builds the reply that decode_reply turns into a
 * record for that device.
 */
#include "discovery/manual_device.h"

#include <algorithm>
#include <cstring>

namespace nw {

bool valid_manual_device(Ipv4 ip, Ipv4 netmask) {
    const auto first = ipv4_octets(ip)[0];
    if (first < 1 || first > 223) return false;
    if (ipv4_octets(netmask)[0] == 0) return false;
    const std::uint32_t host = ipv4_host(ip) & ~ipv4_host(netmask);
    return host != 0 && host != ~ipv4_host(netmask);
}

ManagementPacket build_manual_reply(Ipv4 ip, Ipv4 netmask, Ipv4 gateway, std::string_view model, int serial_ports) {
    ManagementPacket p;
    p.bytes[pkt::op] = OP_DEVICE_REPLY;
    // kManagementMagic fits in two bytes, so the upper magic bytes stay zero from the
    // value-initialised array and get_le32 still reads the full constant.
    p.bytes[pkt::magic] = kManagementMagic & 0xFF;
    p.bytes[pkt::magic + 1] = (kManagementMagic >> 8) & 0xFF;
    std::memcpy(&p.bytes[pkt::device_ip], &ip, 4);
    std::memcpy(&p.bytes[pkt::netmask], &netmask, 4);
    std::memcpy(&p.bytes[pkt::gateway], &gateway, 4);
    std::memcpy(&p.bytes[pkt::model], model.data(), std::min<std::size_t>(model.size(), pkt::model_len));
    std::memset(&p.bytes[28], 0xFF, 8); // bytes 28..35
    p.bytes[pkt::serial_ports] = static_cast<std::uint8_t>(std::clamp(serial_ports, 0, 255));
    return p;
}

} // namespace nw
