// Wire layouts of the management datagram, checked byte by byte against the protocol's tables.
#include "discovery/management_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace nw {
namespace {

// Dereferences the parse result unchecked, so only valid dotted literals may be passed.
Ipv4 ip(const char* text) { return *parse_ipv4(text); }

// Stops at the first NUL or after max bytes, whichever comes first, so a field filled to its width
// is not read past its end.
std::string text_at(const ManagementPacket& p, std::size_t at, std::size_t max) {
    const char* begin = reinterpret_cast<const char*>(p.data() + at);
    return std::string(begin, strnlen(begin, max));
}

DeviceRecord target_record() {
    DeviceRecord r;
    std::strcpy(r.model, "NS-2104");
    r.ip = ip("198.18.1.10");
    r.mac = {0x02, 0x60, 0xE9, 0x01, 0x02, 0x03};
    std::strcpy(r.user_name, "admin");
    std::strcpy(r.password, "secret");
    return r;
}

// A device reply as a device would send it: the fields the workstation reads, at their offsets.
struct ReplyBuilder {
    // Zero-initialised 300 bytes, so every field not set by the builder reads as zero.
    std::array<std::uint8_t, 300> b{};
    // Writes the header that classify accepts as a device reply: op 1 at byte 0 and the two magic
    // bytes 0x92, 0xDA at 4 and 5.
    ReplyBuilder() {
        b[0] = 1;
        b[1] = 1;
        b[2] = 6;
        b[4] = 0x92;
        b[5] = 0xDA;
    }
    // The device address goes at 12 and the alternative address at 8. The filter tests use the
    // alternative one for single-address matches.
    ReplyBuilder& device_ip(const char* t) { return put_ip(12, t); }
    ReplyBuilder& alt_ip(const char* t) { return put_ip(8, t); }
    ReplyBuilder& mac(MacAddress m) {
        std::memcpy(&b[28], m.data(), 6);
        return *this;
    }
    ReplyBuilder& text(std::size_t at, const std::string& t) {
        std::memcpy(&b[at], t.data(), t.size());
        return *this;
    }
    ReplyBuilder& put_ip(std::size_t at, const char* t) {
        const Ipv4 v = ip(t);
        std::memcpy(&b[at], &v, 4);
        return *this;
    }
    ReplyBuilder& byte(std::size_t at, std::uint8_t v) {
        b[at] = v;
        return *this;
    }
    // Least significant byte first: 3 becomes 03 00 00 00 and 0x80000000 becomes 00 00 00 80 at
    // the given offset.
    ReplyBuilder& le32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        return *this;
    }
    const std::uint8_t* data() const { return b.data(); }
};

// The whole 300-byte array is compared, so any byte written besides op 2, the header bytes and the
// requester at 20..23 fails the test.
TEST(ManagementPacketBuild, SearchRequestHeaderAndRequesterOnly) {
    const ManagementPacket p = build_search(ip("198.18.0.1"));
    std::array<std::uint8_t, 300> expected{};
    expected[0] = 2;
    expected[1] = 1;
    expected[2] = 6;
    expected[4] = 0x92;
    expected[5] = 0xDA;
    expected[20] = 198;
    expected[21] = 18;
    expected[22] = 0;
    expected[23] = 1;
    EXPECT_EQ(p.bytes, expected);
}

// All three requests address the target by its IP at 20..23 and MAC at 28..33. Only reboot and
// erase carry credentials, marked by 2 at byte 70.
TEST(ManagementPacketBuild, LocateRebootEraseAddressTheTargetByMac) {
    const DeviceRecord r = target_record();
    struct Case {
        ManagementPacket packet;
        std::uint8_t op;
        bool credentials;
    } cases[] = {{build_locate(r), 7, false}, {build_reboot(r), 5, true}, {build_erase(r), 8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.op));
        const auto& b = c.packet.bytes;
        EXPECT_EQ(b[0], c.op);
        EXPECT_EQ(b[4], 0x92);
        EXPECT_EQ(b[5], 0xDA);
        EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 20, b.begin() + 24),
                  (std::vector<std::uint8_t>{198, 18, 1, 10}));
        EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 28, b.begin() + 34),
                  (std::vector<std::uint8_t>{0x02, 0x60, 0xE9, 0x01, 0x02, 0x03}));
        if (c.credentials) {
            EXPECT_EQ(b[70], 2);
            EXPECT_EQ(text_at(c.packet, 71, 60), "admin secret");
        } else {
            EXPECT_EQ(b[70], 0);
            EXPECT_EQ(b[71], 0);
        }
        // Nothing else is written.
        for (std::size_t i = 112; i < 300; ++i) ASSERT_EQ(b[i], 0) << i;
    }
}

// In a network set request the new address is at 16, the requester at 20, the gateway at 24, the
// host name at 90, DHCP at 106, the netmask at 236 and the extra-address count at 244.
TEST(ManagementPacketBuild, NetworkSetHostNameOverwritesLongCredentials) {
    DeviceRecord r = target_record();
    std::strcpy(r.password, "abcdefghijklmno"); // 15 characters: bytes 77..91 before the host name
    std::strcpy(r.host_name, "line-a");
    r.ip = ip("198.18.5.6");
    r.netmask = ip("255.255.0.0");
    r.gateway = ip("198.18.0.254");
    const ManagementPacket p = build_network_set(r, false, ip("198.18.0.1"));
    const auto& b = p.bytes;
    // Op 0 marks the network set request, the same op that classify refuses as an echo.
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[16], 198);
    EXPECT_EQ(b[19], 6);
    EXPECT_EQ(b[20], 198);
    EXPECT_EQ(b[23], 1);
    EXPECT_EQ(b[24], 198);
    EXPECT_EQ(b[27], 254);
    EXPECT_EQ(b[70], 2);
    // "admin" at 71..75, the space at 76, the password from 77 up to byte 89 ...
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[71]), 19), "admin abcdefghijklm");
    // ... and from 90 the host name, NUL-padded over its 16 bytes.
    EXPECT_EQ(text_at(p, 90, 16), "line-a");
    // The 6-character host name fills 90..95, and the rest of its 16-byte field up to 105 stays
    // zero.
    for (std::size_t i = 96; i < 106; ++i) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(b[106], 0);
    EXPECT_EQ(b[236], 255);
    EXPECT_EQ(b[238], 0);
    EXPECT_EQ(b[244], 0); // no ip_count for a one-address device
    EXPECT_EQ(b[254], 0xFF);
    EXPECT_EQ(b[255], 0xFF);
}

// With DHCP the address, gateway and netmask fields are all zero while the extra addresses are
// still written.
TEST(ManagementPacketBuild, NetworkSetDhcpZeroesAddressesAndCarriesExtraAddresses) {
    DeviceRecord r = target_record();
    std::strcpy(r.model, "Brannoc");
    r.ip = ip("198.18.5.6");
    r.netmask = ip("255.255.0.0");
    r.gateway = ip("198.18.0.254");
    r.ip_count = 3;
    r.extra_ips[0] = ip("198.19.0.7");
    r.extra_ips[1] = ip("198.19.1.7");
    const ManagementPacket p = build_network_set(r, true, 0);
    const auto& b = p.bytes;
    for (std::size_t at : {16u, 24u, 236u})
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(b[at + i], 0) << at;
    EXPECT_EQ(b[106], 1);
    // The count set on the record, 3, is written as it stands at byte 244.
    EXPECT_EQ(b[244], 3);
    // Only the first extra address and two bytes of the second survive, because the end mark takes
    // 254 and 255.
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 248, b.begin() + 254),
              (std::vector<std::uint8_t>{198, 19, 0, 7, 198, 19}));
    // Devices look for the end mark at 254..255, so it is written last, inside the second extra
    // address.
    EXPECT_EQ(b[254], 0xFF);
    EXPECT_EQ(b[255], 0xFF);
}

// A datagram is accepted only with at least 300 bytes, 0x92 then 0xDA at 4..5, and op 1 or 3.
// Byte-swapped magic, a search from another workstation (op 2) and a network set echo (op 0) are
// all refused.
TEST(ManagementPacketClassify, AcceptanceRules) {
    struct Case {
        const char* name;
        std::size_t length;
        std::uint8_t op;
        std::array<std::uint8_t, 4> magic;
        std::optional<PacketOp> expected;
    } cases[] = {
        {"reply", 300, 1, {0x92, 0xDA, 0, 0}, OP_DEVICE_REPLY},
        {"longer than 300", 301, 1, {0x92, 0xDA, 0, 0}, OP_DEVICE_REPLY},
        {"reset ack", 300, 3, {0x92, 0xDA, 0, 0}, OP_RESET_ACK},
        {"299 bytes", 299, 1, {0x92, 0xDA, 0, 0}, std::nullopt},
        {"big-endian magic", 300, 1, {0, 0, 0xDA, 0x92}, std::nullopt},
        {"another workstation's search", 300, 2, {0x92, 0xDA, 0, 0}, std::nullopt},
        {"network set echo", 300, 0, {0x92, 0xDA, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Every byte besides the op and the four magic bytes is zero, so each case differs from
        // the reply only in the field it names.
        std::vector<std::uint8_t> b(c.length, 0);
        b[0] = c.op;
        std::memcpy(&b[4], c.magic.data(), 4);
        EXPECT_EQ(classify(b.data(), b.size()), c.expected) << c.name;
    }
    // A null buffer with length 0 is refused instead of read.
    EXPECT_EQ(classify(nullptr, 0), std::nullopt);
}

// Sets every field decode_reply reads, each at its own offset, and checks each one lands in the
// right member.
TEST(ManagementPacketDecode, FieldsOfAReply) {
    ReplyBuilder reply;
    reply.device_ip("198.18.1.10")
        .put_ip(24, "198.18.0.254")
        .mac({0x02, 0x60, 0xE9, 0xAA, 0xBB, 0xCC})
        .text(44, "NS-2104")
        .byte(88, 3)
        .byte(89, 0x5A)
        .text(90, "abcdefghijklmnopqrst") // 20 characters
        .byte(106, 1)
        .byte(107, 4)
        .byte(108, 3)
        .byte(109, 1)
        .text(110, "ModbusGW V1.2")
        .put_ip(236, "255.255.0.0");
    // Default criteria filter nothing, so any well-formed reply decodes.
    const auto r = decode_reply(reply.data(), SearchCriteria{});
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->model, "NS-2104");
    EXPECT_EQ(format_ipv4(r->ip), "198.18.1.10");
    EXPECT_EQ(format_ipv4(r->gateway), "198.18.0.254");
    EXPECT_EQ(format_ipv4(r->netmask), "255.255.0.0");
    EXPECT_EQ(format_mac(r->mac), "02:60:E9:AA:BB:CC");
    EXPECT_EQ(r->kernel_major, 1); // byte 109
    EXPECT_EQ(r->kernel_minor, 3); // byte 108: shown as V1.3
    EXPECT_STREQ(r->ap_info, "ModbusGW V1.2");
    // Twenty characters were sent at 90, but the host name keeps only the first 16.
    EXPECT_STREQ(r->host_name, "abcdefghijklmnop");
    EXPECT_EQ(r->dhcp, 1);
    EXPECT_EQ(r->serial_ports, 4u);
    EXPECT_EQ(r->protocol_level, 3);
    EXPECT_EQ(r->reply_flag89, 0x5A);
    // The reply carries no credentials. The user name comes out as admin and the password empty.
    EXPECT_STREQ(r->user_name, "admin");
    EXPECT_EQ(r->password[0], 0);
    EXPECT_EQ(r->locate_tick, kNotLocating);
    EXPECT_EQ(r->ip_count, 0);
    EXPECT_EQ(r->port_status[0], 0);
}

// The count at 244 is read only for the two-address model name. The same count 3 under NS-2104
// decodes as 0.
TEST(ManagementPacketDecode, TwoAddressModelOnly) {
    ReplyBuilder other;
    other.text(44, "NS-2104").le32(244, 3);
    EXPECT_EQ(decode_reply(other.data(), {})->ip_count, 0);

    ReplyBuilder brannoc;
    // A count of 7 decodes as 3, with the two addresses at 248 and 252 read into extra_ips[0] and
    // [1] and the third slot left 0.
    brannoc.text(44, "Brannoc").device_ip("198.18.2.1").le32(244, 7).put_ip(248, "198.19.0.1").put_ip(252,
                                                                                                       "198.19.0.2");
    const auto r = decode_reply(brannoc.data(), {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ip_count, 3);
    EXPECT_EQ(format_ipv4(r->extra_ips[0]), "198.19.0.1");
    EXPECT_EQ(format_ipv4(r->extra_ips[1]), "198.19.0.2");
    EXPECT_EQ(r->extra_ips[2], 0u);

    // A count no device sends, the most negative one: kept as it came, no extra address read.
    ReplyBuilder odd;
    odd.text(44, "Brannoc").le32(244, 0x80000000u).put_ip(248, "198.19.0.1");
    const auto o = decode_reply(odd.data(), {});
    ASSERT_TRUE(o);
    EXPECT_LT(o->ip_count, 0);
    EXPECT_EQ(o->extra_ips[0], 0u);
}

// A reply with the terminal-server ap_info gets port_status from byte 132. terminal_only then
// refuses the plain reply and keeps the terminal one.
TEST(ManagementPacketDecode, TerminalServerStatusAndFilter) {
    ReplyBuilder plain;
    plain.text(110, "ModbusGW V1.2");
    ReplyBuilder terminal;
    terminal.text(110, "TerminalSrv V2.14").text(132, "SACBU");

    SearchCriteria criteria;
    EXPECT_TRUE(decode_reply(plain.data(), criteria));
    const auto t = decode_reply(terminal.data(), criteria);
    ASSERT_TRUE(t);
    // Only the first five of the 16 status bytes are compared, as only five were written.
    EXPECT_EQ(std::string(t->port_status, 16).substr(0, 5), "SACBU");

    criteria.terminal_only = true;
    EXPECT_FALSE(decode_reply(plain.data(), criteria));
    EXPECT_TRUE(decode_reply(terminal.data(), criteria));
}

// The ap_info bytes from 110 up to 235 are all x with no NUL, and the bytes from 236 on are T. The
// decoded field is full to its size and holds no terminator.
TEST(ManagementPacketDecode, ApInfoWithoutTerminatorStaysInsideItsField) {
    ReplyBuilder reply;
    for (std::size_t i = 110; i < 236; ++i) reply.byte(i, 'x');
    for (std::size_t i = 236; i < 300; ++i) reply.byte(i, 'T');
    const auto r = decode_reply(reply.data(), {});
    ASSERT_TRUE(r);
    EXPECT_EQ(strnlen(r->ap_info, sizeof r->ap_info), sizeof r->ap_info);
}

TEST(ManagementPacketFilter, SearchByIpAddress) {
    SearchCriteria c;
    c.search_type = SearchType::ip;
    c.ranges = {{ip("10.0.0.20"), ip("10.0.0.10")}}; // stored reversed: same addresses
    c.singles = {ip("10.9.9.9")};
    struct Case {
        const char* device;
        const char* alt;
        bool accepted;
        const char* shown;
    } cases[] = {
        {"10.0.0.15", "0.0.0.0", true, "10.0.0.15"},  {"10.0.0.10", "0.0.0.0", true, "10.0.0.10"},
        {"10.0.0.20", "0.0.0.0", true, "10.0.0.20"},  {"10.0.0.21", "0.0.0.0", false, ""},
        {"10.9.9.9", "0.0.0.0", true, "10.9.9.9"},    {"10.5.5.5", "10.9.9.9", true, "10.9.9.9"},
        {"10.5.5.5", "10.0.0.15", false, ""}, // the alternative address counts for singles only
    };
    for (const auto& cs : cases) {
        ReplyBuilder reply;
        reply.device_ip(cs.device).alt_ip(cs.alt);
        const auto r = decode_reply(reply.data(), c);
        EXPECT_EQ(r.has_value(), cs.accepted) << cs.device << " alt " << cs.alt;
        if (r) {
            EXPECT_EQ(format_ipv4(r->ip), cs.shown);
        }
    }
}

// The MAC list alone accepts only the listed address. With mac_range set the list stops mattering:
// ...55 lies outside 56..60 and is refused, while ...56 is accepted.
TEST(ManagementPacketFilter, SearchByMacListAndRange) {
    SearchCriteria c;
    c.search_type = SearchType::mac;
    c.macs = {{0, 0x11, 0x22, 0x33, 0x44, 0x55}};
    ReplyBuilder listed, other;
    listed.mac({0, 0x11, 0x22, 0x33, 0x44, 0x55});
    other.mac({0, 0x11, 0x22, 0x33, 0x44, 0x56});
    EXPECT_TRUE(decode_reply(listed.data(), c));
    EXPECT_FALSE(decode_reply(other.data(), c));

    c.mac_range = true;
    c.mac_from = {0, 0x11, 0x22, 0x33, 0x44, 0x60}; // reversed bounds cover the same span
    c.mac_to = {0, 0x11, 0x22, 0x33, 0x44, 0x56};
    EXPECT_FALSE(decode_reply(listed.data(), c));
    EXPECT_TRUE(decode_reply(other.data(), c));
}

} // namespace
} // namespace nw
