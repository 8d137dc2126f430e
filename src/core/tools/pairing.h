// Linkora: pairing two wireless devices with one datagram each. The kind of link comes from marker
// texts in the devices' AP information; the network name and key are made up here; the datagram
// layout is the management protocol's op 11.
#pragma once

#include "discovery/device_record.h"
#include "discovery/management_packet.h"

#include <cstdint>
#include <optional>
#include <string>

namespace nw {

enum class LinkKind { wds, ad_hoc, wps };

// The link two devices make, from their `ap_info` markers ("^-^AW" an access point, "^-^SW" a
// station); nothing for any other combination.
std::optional<LinkKind> link_kind(const DeviceRecord& first, const DeviceRecord& second);
// Whether two devices form a linked access-point pair that Linkora-Un can dissolve ("^-^AW@").
bool linked_pair(const DeviceRecord& first, const DeviceRecord& second);

// "%02x%02x%02x" of MAC bytes 4 to 6.
std::string mac_tail(const MacAddress& mac);
// The network name: the first device's MAC tail and "WDS".
std::string network_name(const MacAddress& first_mac);
// The key: the first device's MAC tail, four fixed letters and `number` (0..790) in three digits.
std::string network_key(const MacAddress& first_mac, unsigned number);
inline constexpr const char* kKeyLetters = "Lnkr";
inline constexpr unsigned kKeyNumberMax = 790;
// A number from 0 to 790 drawn from the system's cryptographically strong source (getrandom).
unsigned draw_key_number();

enum class PairingOperation { link, unlink };

struct PairingParams {
    PairingOperation operation = PairingOperation::link;
    LinkKind kind = LinkKind::wds;
    bool first = true;   // the first device of the pair (ROOTAP, role 10) or the second
    std::string network; // network name
    std::string key;
    std::uint8_t operation_area = 0; // OPERATIONAREA, WDS only
};

// The pairing datagram for `device`, whose partner is `peer`.
ManagementPacket build_pairing(const DeviceRecord& device, const DeviceRecord& peer,
                               const PairingParams& params);

} // namespace nw
