/*
 * Decides how two devices can be linked, from markers in their ap_info text: two access points
 * give WDS, two stations give ad hoc, and one of each gives WPS. It derives the shared network
 * name and key from the first device's MAC tail plus a random number. build_pairing writes the
 * header, credentials and the pairing area (bytes 108 to 235), which starts as all 0xFF. It then
 * sets fields for each link kind; an unlink always uses the WDS layout.
 */
#include "tools/pairing.h"

#include "common/fixed_text.h"

#include <sys/random.h>

#include <cstdio>
#include <cstring>

namespace nw {

namespace {

constexpr const char* kAccessPoint = "^-^AW";
constexpr const char* kStation = "^-^SW";
// Begins with kAccessPoint, so a linked access point also counts as an access point in link_kind.
constexpr const char* kLinkedAccessPoint = "^-^AW@";

bool has_marker(const DeviceRecord& r, const char* marker) {
    return bounded_text(r.ap_info, sizeof r.ap_info).find(marker) != std::string::npos;
}

// Offsets of the pairing fields.
constexpr std::size_t kDeviceName = 90, kOperation = 108, kRole = 109, kNetwork = 110, kWord143 = 143,
                      kByte146 = 146, kByte148 = 148, kByte149 = 149, kKey = 150, kArea = 192, kPeerMac = 193;
// Inclusive range: 128 bytes are pre-filled with 0xFF.
constexpr std::size_t kFilledFrom = 108, kFilledTo = 235;

// Writes `text` and its NUL at `at`, never past `limit` (the start of the next field).
void put_text(ManagementPacket& p, std::size_t at, std::size_t limit, const std::string& text) {
    // One byte is kept for the NUL, e.g. the name at 90 before 108 holds at most 17 characters;
    // longer text is cut. Needs limit > at.
    const std::size_t n = std::min(text.size(), limit - at - 1);
    std::memcpy(&p.bytes[at], text.data(), n);
    p.bytes[at + n] = 0;
}

} // namespace

std::optional<LinkKind> link_kind(const DeviceRecord& first, const DeviceRecord& second) {
    const bool ap1 = has_marker(first, kAccessPoint), sta1 = has_marker(first, kStation);
    const bool ap2 = has_marker(second, kAccessPoint), sta2 = has_marker(second, kStation);
    // The access-point pair is tested first, so records carrying both markers on both sides give
    // WDS; no marker on either side gives nothing.
    if (ap1 && ap2) return LinkKind::wds;
    if (sta1 && sta2) return LinkKind::ad_hoc;
    if ((ap1 && sta2) || (sta1 && ap2)) return LinkKind::wps;
    return std::nullopt;
}

bool linked_pair(const DeviceRecord& first, const DeviceRecord& second) {
    return has_marker(first, kLinkedAccessPoint) && has_marker(second, kLinkedAccessPoint);
}

std::string mac_tail(const MacAddress& mac) {
    char text[8];
    // The last three MAC bytes as six lowercase hex digits, e.g. ..:0a:1b:2c gives "0a1b2c".
    std::snprintf(text, sizeof text, "%02x%02x%02x", mac[3], mac[4], mac[5]);
    return text;
}

std::string network_name(const MacAddress& first_mac) {
    return mac_tail(first_mac) + "WDS";
}

std::string network_key(const MacAddress& first_mac, unsigned number) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03u", number % (kKeyNumberMax + 1));
    return mac_tail(first_mac) + kKeyLetters + digits;
}

unsigned draw_key_number() {
    // Rejection keeps the draw uniform: 791 does not divide 2^16.
    constexpr unsigned kRange = kKeyNumberMax + 1;
    // With kRange 791 this is 64862; draws from 64862 to 65535 are rejected.
    constexpr unsigned kLimit = 65536 - 65536 % kRange;
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::uint16_t value = 0;
        // A failed or short read simply costs an attempt; after 64 attempts without a usable draw
        // the answer is 0.
        if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) continue;
        if (value < kLimit) return value % kRange;
    }
    return 0;
}

ManagementPacket build_pairing(const DeviceRecord& device, const DeviceRecord& peer,
                               const PairingParams& params) {
    ManagementPacket p;
    std::memset(&p.bytes[kFilledFrom], 0xFF, kFilledTo - kFilledFrom + 1);
    p.bytes[pkt::op] = OP_PAIRING;
    p.bytes[pkt::htype] = 1;
    p.bytes[pkt::hlen] = 6;
    p.bytes[pkt::hops] = 0;
    const std::uint32_t magic = 55954;
    for (int i = 0; i < 4; ++i)
        p.bytes[pkt::magic + i] = static_cast<std::uint8_t>(magic >> (8 * i));
    std::memcpy(&p.bytes[pkt::device_ip], &device.ip, 4);
    std::memcpy(&p.bytes[pkt::mac], device.mac.data(), 6);
    write_credentials(p, device);

    const bool unlink = params.operation == PairingOperation::unlink;
    // An unlink ignores params.kind and always uses the WDS layout, with operation 2 and area 0.
    const LinkKind kind = unlink ? LinkKind::wds : params.kind;
    if (kind == LinkKind::wds) {
        const std::string name =
            params.first ? mac_tail(device.mac) + "ROOTAP" : mac_tail(device.mac) + "STA0";
        put_text(p, kDeviceName, kOperation, name);
    }
    p.bytes[kOperation] = unlink ? 2 : 1;
    switch (kind) {
    case LinkKind::wds:
        p.bytes[kRole] = params.first ? 10 : 11;
        p.bytes[kWord143] = 6;
        p.bytes[kWord143 + 1] = 0;
        p.bytes[kByte146] = 0;
        p.bytes[kByte148] = 0xFF;
        p.bytes[kByte149] = 8;
        p.bytes[kArea] = unlink ? 0 : params.operation_area;
        std::memcpy(&p.bytes[kPeerMac], peer.mac.data(), 6);
        break;
    case LinkKind::ad_hoc:
        p.bytes[kRole] = 5;
        p.bytes[kWord143] = 1;
        p.bytes[kWord143 + 1] = 0;
        p.bytes[kByte146] = 0;
        p.bytes[kByte148] = 1;
        p.bytes[kByte149] = 2;
        p.bytes[kArea] = 0;
        break;
    case LinkKind::wps:
        p.bytes[kByte149] = 16; // everything else of the pairing area stays 0xFF
        break;
    }
    if (kind != LinkKind::wps) {
        // The network name fits 32 characters (110 to 142) and the key 41 (150 to 191); WPS writes
        // neither.
        put_text(p, kNetwork, kWord143, params.network);
        put_text(p, kKey, kArea, params.key);
    }
    return p;
}

} // namespace nw
