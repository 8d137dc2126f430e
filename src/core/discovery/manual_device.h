// A device entered by hand: its address rules and the reply it is added from.
#pragma once

#include "discovery/management_packet.h"

#include <string_view>

namespace nw {

// Accepted when the first byte of the address is 1..223, the first byte of the mask is not zero,
// and the host part (address AND NOT mask) is neither zero nor all ones. The gateway is not
// checked.
bool valid_manual_device(Ipv4 ip, Ipv4 netmask);

// A device reply as if the device had answered: op 1, magic, address, mask, gateway, the model
// (at most 16 characters) at byte 44, the MAC bytes all 0xFF so the list shows no MAC, and the
// serial port count (clamped to 0..255), without which the device could not be logged in to.
ManagementPacket build_manual_reply(Ipv4 ip, Ipv4 netmask, Ipv4 gateway, std::string_view model,
                                    int serial_ports = 0);

} // namespace nw
