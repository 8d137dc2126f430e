// Linkora: the link kind from the AP markers, the generated names and key, and the pairing
// datagrams byte for byte for WDS, ad hoc, WPS and unlinking.
#include "tools/pairing.h"

#include "common/fixed_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>

using namespace nw;

namespace {

DeviceRecord wireless(const char* address, std::uint8_t last, const char* ap_info) {
    DeviceRecord r;
    r.ip = *parse_ipv4(address);
    r.mac = {0x02, 0x4E, 0x57, 0xA1, 0xB2, last};
    put_bounded_text(r.ap_info, sizeof r.ap_info, ap_info);
    put_bounded_text(r.user_name, sizeof r.user_name, "admin");
    put_bounded_text(r.password, sizeof r.password, "secret-password");
    return r;
}

TEST(Pairing, LinkKindFromMarkers) {
    struct Case {
        const char* first;
        const char* second;
        std::optional<LinkKind> kind;
    };
    const Case cases[] = {
        {"ch6 ^-^AW", "^-^AW ch6", LinkKind::wds},
        {"^-^SW", "^-^SW", LinkKind::ad_hoc},
        {"^-^AW", "^-^SW", LinkKind::wps},
        {"^-^SW", "^-^AW@", LinkKind::wps},
        {"^-^AW", "", std::nullopt},
        {"AW", "SW", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(link_kind(wireless("1.1.1.1", 1, c.first), wireless("1.1.1.2", 2, c.second)), c.kind)
            << c.first << " / " << c.second;
    EXPECT_TRUE(linked_pair(wireless("1.1.1.1", 1, "^-^AW@x"), wireless("1.1.1.2", 2, "^-^AW@")));
    EXPECT_FALSE(linked_pair(wireless("1.1.1.1", 1, "^-^AW@"), wireless("1.1.1.2", 2, "^-^AW")));
}

TEST(Pairing, NamesAndKey) {
    const MacAddress mac = {0x02, 0x4E, 0x57, 0x0A, 0xB2, 0x03};
    EXPECT_EQ(mac_tail(mac), "0ab203");
    EXPECT_EQ(network_name(mac), "0ab203WDS");
    EXPECT_EQ(network_key(mac, 7), "0ab203Lnkr007");
    EXPECT_EQ(network_key(mac, 790), "0ab203Lnkr790");
    // Drawn numbers stay in 0..790 and change between draws.
    std::set<unsigned> seen;
    for (int i = 0; i < 200; ++i) {
        const unsigned n = draw_key_number();
        EXPECT_LE(n, kKeyNumberMax);
        seen.insert(n);
        const std::string key = network_key(mac, n);
        ASSERT_EQ(key.size(), 13u);
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(key[k])) &&
                        !std::isupper(static_cast<unsigned char>(key[k])));
        EXPECT_EQ(key.substr(6, 4), kKeyLetters);
        for (std::size_t k = 10; k < 13; ++k)
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(key[k])));
    }
    EXPECT_GT(seen.size(), 50u);
}

// The expected datagram, from the layout table: zeros, 0xFF over 108..235, then the fields.
std::array<std::uint8_t, 300> expected_base(const DeviceRecord& d) {
    std::array<std::uint8_t, 300> b{};
    for (std::size_t i = 108; i <= 235; ++i)
        b[i] = 0xFF;
    const std::uint8_t header[] = {11, 1, 6, 0, 0x92, 0xDA, 0x00, 0x00};
    std::memcpy(&b[0], header, 8);
    std::memcpy(&b[12], &d.ip, 4);
    std::memcpy(&b[28], d.mac.data(), 6);
    b[70] = 2;
    // "admin", a space at 76, the password from 77.
    std::memcpy(&b[71], "admin", 5);
    b[76] = ' ';
    std::memcpy(&b[77], "secret-password", 15);
    return b;
}

void put(std::array<std::uint8_t, 300>& b, std::size_t at, const char* text) {
    std::memcpy(&b[at], text, std::strlen(text) + 1);
}

TEST(Pairing, DatagramsByteForByte) {
    const DeviceRecord ap1 = wireless("198.18.3.1", 0x11, "^-^AW");
    const DeviceRecord ap2 = wireless("198.18.3.2", 0x22, "^-^AW");

    // WDS, first device: ROOTAP name over the password's tail, role 10, area 3, peer MAC.
    PairingParams wds{PairingOperation::link, LinkKind::wds, true, "a1b211WDS", "a1b211Lnkr042", 3};
    auto e = expected_base(ap1);
    put(e, 90, "a1b211ROOTAP");
    e[108] = 1;
    e[109] = 10;
    put(e, 110, "a1b211WDS");
    e[143] = 6;
    e[144] = 0;
    e[146] = 0;
    e[148] = 0xFF;
    e[149] = 8;
    put(e, 150, "a1b211Lnkr042");
    e[192] = 3;
    std::memcpy(&e[193], ap2.mac.data(), 6);
    EXPECT_EQ(build_pairing(ap1, ap2, wds).bytes, e);

    // WDS, second device: its own STA name, role 11, the first device as peer.
    wds.first = false;
    e = expected_base(ap2);
    put(e, 90, "a1b222STA0");
    e[108] = 1;
    e[109] = 11;
    put(e, 110, "a1b211WDS");
    e[143] = 6;
    e[144] = 0;
    e[146] = 0;
    e[149] = 8;
    put(e, 150, "a1b211Lnkr042");
    e[192] = 3;
    std::memcpy(&e[193], ap1.mac.data(), 6);
    EXPECT_EQ(build_pairing(ap2, ap1, wds).bytes, e);

    // Ad hoc: no device name (the password stays), role 5, no peer MAC.
    const DeviceRecord sta1 = wireless("198.18.3.3", 0x33, "^-^SW");
    const DeviceRecord sta2 = wireless("198.18.3.4", 0x44, "^-^SW");
    const PairingParams adhoc{
        PairingOperation::link, LinkKind::ad_hoc, true, "a1b233WDS", "a1b233Lnkr000", 2};
    e = expected_base(sta1);
    e[108] = 1;
    e[109] = 5;
    put(e, 110, "a1b233WDS");
    e[143] = 1;
    e[144] = 0;
    e[146] = 0;
    e[148] = 1;
    e[149] = 2;
    put(e, 150, "a1b233Lnkr000");
    e[192] = 0;
    EXPECT_EQ(build_pairing(sta1, sta2, adhoc).bytes, e);

    // WPS: operation 1, byte 149 = 16, everything else of the area 0xFF.
    const PairingParams wps{PairingOperation::link, LinkKind::wps, true, "x", "y", 1};
    e = expected_base(ap1);
    e[108] = 1;
    e[149] = 16;
    EXPECT_EQ(build_pairing(ap1, sta1, wps).bytes, e);

    // Unlinking a WDS pair: operation 2, area 0, the names, key and peer as for WDS.
    const PairingParams un{PairingOperation::unlink, LinkKind::wds, true, "a1b211WDS", "a1b211Lnkr500", 3};
    e = expected_base(ap1);
    put(e, 90, "a1b211ROOTAP");
    e[108] = 2;
    e[109] = 10;
    put(e, 110, "a1b211WDS");
    e[143] = 6;
    e[144] = 0;
    e[146] = 0;
    e[149] = 8;
    put(e, 150, "a1b211Lnkr500");
    e[192] = 0;
    std::memcpy(&e[193], ap2.mac.data(), 6);
    EXPECT_EQ(build_pairing(ap1, ap2, un).bytes, e);
}

} // namespace
