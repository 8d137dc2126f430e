// The configuration records byte for byte: the worked examples of the protocol, the order and
// buffer rules of every builder, the link-mode marking, and the parsers' rules for finding a reply
// (framing, status first, several blocks, copies, codes inside payloads, the block's end).
#include "config/config_codec.h"
#include "config/record_framing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace nw {
namespace {

using Bytes = std::vector<std::uint8_t>;

// "FF FA 2C" → bytes; blanks are ignored.
Bytes hex(const std::string& text) {
    // Takes hex digits two at a time after dropping the blanks. A final odd digit is ignored
    // because the loop needs i + 1 < size, and a non-hex pair makes std::stoul throw.
    Bytes out;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Uppercase two-digit bytes separated by single spaces, so a failing EXPECT_EQ prints both sides
// as readable bytes.
std::string to_hex(const Bytes& b) {
    std::ostringstream out;
    for (std::size_t i = 0; i < b.size(); ++i) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X", b[i]);
        out << (i ? " " : "") << two;
    }
    return out.str();
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes text_bytes(const std::string& t) {
    return Bytes(t.begin(), t.end());
}

// A record as a device frames it.
Bytes record(std::uint8_t code, const Bytes& payload = {}) {
    // The payload is wrapped in FF FA 2C code ... FF F0 with no escaping, so an FF F0 inside the
    // payload stays as it is. For example, record(100, {'S'}) is the seven bytes FF FA 2C 64 53 FF
    // F0.
    return cat({{0xFF, 0xFA, 0x2C, code}, payload, {0xFF, 0xF0}});
}

using Builder = std::function<std::size_t(std::uint8_t*, std::size_t)>;

// The builder writes into a buffer of exactly `size` bytes and returns its length, or 0 when the
// buffer is too small. The buffer is then cut to that length, so an empty result means nothing
// usable was built.
Bytes build(const Builder& builder, std::size_t size = 300) {
    Bytes buffer(size);
    const std::size_t n = builder(buffer.data(), buffer.size());
    buffer.resize(n);
    return buffer;
}

// The sub-codes of a request in order (records end at an IAC SE that the next record or the end of
// the buffer follows), with the item byte of text and network records as "89/3".
std::vector<std::string> codes(const Bytes& b) {
    // A record's FF F0 counts as its end only when FF or the end of the buffer follows it. An FF
    // F0 inside a payload, with other bytes after it, is passed over.
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i + 4 <= b.size() && b[i] == 0xFF && b[i + 1] == 0xFA && b[i + 2] == 0x2C) {
        const std::uint8_t code = b[i + 3];
        std::size_t end = i + 4;
        while (end + 1 < b.size() &&
               !(b[end] == 0xFF && b[end + 1] == 0xF0 && (end + 2 == b.size() || b[end + 2] == 0xFF)))
            ++end;
        std::string name = std::to_string(code);
        // For codes 88 and 89, the first payload byte (the item) is appended; a record with an
        // empty payload gets only its code.
        if ((code == 88 || code == 89) && i + 4 < end) name += "/" + std::to_string(b[i + 4]);
        out.push_back(name);
        // If no closing FF F0 is found, end stops at size - 1 and i becomes size + 1. The loop
        // then ends with i != size, so the request is reported as "trailing bytes".
        i = end + 2;
    }
    // Bytes left over that do not start with FF FA 2C also end up here, so a builder that writes a
    // stray byte fails the code comparison.
    if (i != b.size()) out.push_back("trailing bytes");
    return out;
}

// A TCP server on port 4001, with 9600 baud, 8 data bits and the alias "press". The other fields
// keep their defaults.
PortSettings sample_port() {
    PortSettings s;
    s.type = 1;
    s.type_caps = 0x05;
    s.baud = 9600;
    s.data_bits = 8;
    s.stop_bits = 1;
    s.parity = 1;
    s.flow_control = 2;
    s.keep_serial_buffer = 2;
    s.virtual_com = 2;
    std::strcpy(s.alias, "press");
    s.link_mode = LINK_TCP_SERVER;
    s.link_port = 4001;
    s.sn_delim_kind = 4;
    return s;
}

// Finds `needle` in `hay`; the position or -1.
long find(const Bytes& hay, const Bytes& needle) {
    // Gives the position of the first match, or -1 when the needle is absent. Tests check presence
    // with EXPECT_GE(..., 0).
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    return it == hay.end() ? -1 : static_cast<long>(it - hay.begin());
}

// ---------------------------------------------------------------- worked examples

TEST(ConfigCodecWire, WorkedExamples) {
    PortSettings port = sample_port();
    const Bytes set_port = build(
        [&](std::uint8_t* b, std::size_t n) { return build_set_port("", 1, port, false, false, b, n); });
    struct Case {
        const char* what;
        Bytes produced;
        const char* expected;
    };
    // The login record carries "pw" as 70 77. Then 5E (94) selects port 1, and 60 (96) asks for
    // every setting.
    const Case cases[] = {
        {"select port 1 and ask for everything, after the login record",
         build([](std::uint8_t* b, std::size_t n) { return build_get_port("pw", 1, b, n); }),
         "FF FA 2C 00 70 77 FF F0 FF FA 2C 5E 01 FF F0 FF FA 2C 60 FF F0"},
        {"baud rate 9600",
         Bytes(set_port.begin() + find(set_port, hex("FF FA 2C 01")),
               set_port.begin() + find(set_port, hex("FF FA 2C 01")) + 10),
         "FF FA 2C 01 00 00 25 80 FF F0"},
        {"TCP server, local port 4001, no filter, zero address",
         build([&](std::uint8_t* b, std::size_t n) { return build_link_record(port, b, n); }),
         "FF FA 2C 5C 01 A1 0F 00 00 00 00 00 00 FF F0"},
        {"flow control 2",
         Bytes(set_port.begin() + find(set_port, hex("FF FA 2C 05")),
               set_port.begin() + find(set_port, hex("FF FA 2C 05")) + 7),
         "FF FA 2C 05 02 FF F0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(to_hex(c.produced), to_hex(hex(c.expected))) << c.what;

    // The device's side of the same examples.
    EXPECT_EQ(parse_login_status(hex("FF FA 2C 64 53 FF F0").data(), 7), 'S');
    PortSettings echoed;
    // The mask starts with the status bit, as if the status had been found already. The echo 0x69
    // = 105 is the flow control request code 5 plus 100, and taking it adds only the flow_control
    // bit.
    std::uint32_t mask = seen::status;
    const Bytes flow_echo = hex("FF FA 2C 69 02 FF F0");
    parse_set_reply(flow_echo.data(), flow_echo.size(), mask, echoed, false);
    EXPECT_EQ(echoed.flow_control, 2);
    EXPECT_EQ(mask, seen::status | seen::flow_control);
}

// ---------------------------------------------------------------- builders

TEST(ConfigCodecBuilders, RecordOrder) {
    PortSettings plain = sample_port();
    PortSettings zema = plain;
    zema.lan_port = 2;
    PortSettings lan_three = plain;
    lan_three.lan_port = 3;
    PortSettings fresh = plain;
    fresh.new_delimiter = 1;
    DeviceInfo info;
    std::strcpy(info.snmp_name, "north");
    struct Case {
        const char* what;
        Builder builder;
        std::vector<std::string> expected;
    };
    // The order is login 0, port select 94, alias 89/1, the serial records 1 to 5, link 92, then
    // 85, the delimiters, and 99 last. Type record 90 comes right after 94 only when the fourth
    // argument is true. The Lu family adds 97 to old delimiters, or 76 after 77 to new ones. LAN
    // port 2 adds 79 before 99; LAN port 3 adds nothing.
    const Case cases[] = {
        {"set port",
         [&](std::uint8_t* b, std::size_t n) { return build_set_port("pw", 1, plain, false, false, b, n); },
         {"0", "94", "89/1", "1", "2", "3", "4", "5", "92", "85", "98", "99"}},
        {"set port with the type",
         [&](std::uint8_t* b, std::size_t n) { return build_set_port("pw", 1, plain, true, false, b, n); },
         {"0", "94", "90", "89/1", "1", "2", "3", "4", "5", "92", "85", "98", "99"}},
        {"set port, Lu family, old delimiters",
         [&](std::uint8_t* b, std::size_t n) { return build_set_port("pw", 1, plain, false, true, b, n); },
         {"0", "94", "89/1", "1", "2", "3", "4", "5", "92", "85", "98", "97", "99"}},
        {"set port, Lu family, new delimiters",
         [&](std::uint8_t* b, std::size_t n) { return build_set_port("pw", 1, fresh, false, true, b, n); },
         {"0", "94", "89/1", "1", "2", "3", "4", "5", "92", "85", "77", "76", "99"}},
        {"set port, new delimiters, not Lu",
         [&](std::uint8_t* b, std::size_t n) { return build_set_port("pw", 1, fresh, false, false, b, n); },
         {"0", "94", "89/1", "1", "2", "3", "4", "5", "92", "85", "77", "99"}},
        {"set port with LAN port 2",
         [&](std::uint8_t* b, std::size_t n) { return build_set_port("pw", 1, zema, false, false, b, n); },
         {"0", "94", "89/1", "1", "2", "3", "4", "5", "92", "85", "98", "79", "99"}},
        {"set port with LAN port 3 (not sent)",
         [&](std::uint8_t* b, std::size_t n) {
             return build_set_port("pw", 1, lan_three, false, false, b, n);
         },
         {"0", "94", "89/1", "1", "2", "3", "4", "5", "92", "85", "98", "99"}},
        {"set link",
         [&](std::uint8_t* b, std::size_t n) { return build_set_link(2, plain, b, n); },
         {"94", "92", "85"}},
        {"get port",
         [](std::uint8_t* b, std::size_t n) { return build_get_port("pw", 3, b, n); },
         {"0", "94", "96"}},
        {"get delimiters",
         [](std::uint8_t* b, std::size_t n) { return build_get_delimiters("pw", 3, b, n); },
         {"0", "94", "77", "76"}},
        {"get link data",
         [](std::uint8_t* b, std::size_t n) { return build_get_link_data("pw", 6, b, n); },
         {"0", "92"}},
        {"get SNMP",
         [](std::uint8_t* b, std::size_t n) { return build_get_snmp("pw", b, n); },
         {"0", "89/2", "89/4", "89/6"}},
        {"set SNMP",
         [&](std::uint8_t* b, std::size_t n) { return build_set_snmp("pw", info, b, n); },
         {"0", "89/3", "89/5", "89/7"}},
        {"set SNMP and network",
         [&](std::uint8_t* b, std::size_t n) { return build_set_snmp_network("pw", info, b, n); },
         {"0", "89/3", "89/5", "89/7", "88/1", "88/3", "88/5", "86"}},
        {"get info",
         [](std::uint8_t* b, std::size_t n) { return build_get_info("pw", b, n); },
         {"0", "89/2", "89/4", "89/6", "88/0", "88/2", "88/4"}},
        {"change password",
         [](std::uint8_t* b, std::size_t n) { return build_change_password("old", "new", b, n); },
         {"0", "89/9"}},
    };
    // Only the sub-code lists are compared, so a failure shows which record is missing, extra or
    // out of place.
    for (const Case& c : cases)
        EXPECT_EQ(codes(build(c.builder)), c.expected) << c.what;
}

TEST(ConfigCodecBuilders, PayloadLayouts) {
    PortSettings s = sample_port();
    s.new_delimiter = 1;
    s.sn_flags = 0x0087;
    s.sn_timer = 0x80C8;
    s.sn_len = 2;
    s.sn_char1 = 0x0D;
    s.sn_char2 = 0x0A;
    s.sn_max_bytes = 1452;
    s.flow_control = 7;             // unknown: sent as 0, which asks for the current value
    std::strcpy(s.alias, "abcdef"); // six characters, all sent
    const Bytes b =
        build([&](std::uint8_t* o, std::size_t n) { return build_set_port("pw", 2, s, false, false, o, n); });
    // 16-bit values go low byte first: flags 0x0087 as 87 00, timer 0x80C8 as C8 80, and maximum
    // 1452 = 0x05AC as AC 05. 4D is code 77, the new serial-to-network delimiter.
    EXPECT_GE(find(b, hex("FF FA 2C 4D 87 00 C8 80 02 0D 0A 00 AC 05 FF F0")), 0) << to_hex(b);
    // Flow control 7 goes out as 0, which asks the device for its current value instead of setting
    // one.
    EXPECT_GE(find(b, hex("FF FA 2C 05 00 FF F0")), 0);
    // The alias record 59 (89) carries item 1, all six characters and a closing zero byte.
    EXPECT_GE(find(b, cat({hex("FF FA 2C 59 01"), text_bytes("abcdef"), hex("00 FF F0")})), 0);

    PortSettings old = sample_port();
    old.sn_delim_kind = 3;
    old.sn_delim_value = 0x0D0A;
    old.ns_delim_kind = 1;
    old.ns_delim_value = 500;
    const Bytes o = build(
        [&](std::uint8_t* out, std::size_t n) { return build_set_port("", 1, old, false, true, out, n); });
    // On the Lu family with old delimiters, 62 (98) sends kind 3 with 0x0D0A low byte first as 0A
    // 0D. 61 (97) sends kind 1 with 500 = 0x01F4 as F4 01.
    EXPECT_GE(find(o, hex("FF FA 2C 62 03 0A 0D FF F0")), 0) << to_hex(o);
    EXPECT_GE(find(o, hex("FF FA 2C 61 01 F4 01 FF F0")), 0);

    DeviceInfo info;
    std::strcpy(info.snmp_contact, "ops");
    info.ip = *parse_ipv4("198.18.1.10");
    info.gateway = *parse_ipv4("198.18.0.1");
    info.netmask = *parse_ipv4("255.254.0.0");
    const Bytes net =
        build([&](std::uint8_t* out, std::size_t n) { return build_set_snmp_network("", info, out, n); });
    // Item 7 carries the contact text "ops" with its zero byte, as 59 07 6F 70 73 00.
    EXPECT_GE(find(net, hex("FF FA 2C 59 07 6F 70 73 00 FF F0")), 0);
    EXPECT_GE(find(net, hex("FF FA 2C 58 01 C6 12 01 0A FF F0")), 0) << "addresses travel first octet first";
    EXPECT_GE(find(net, hex("FF FA 2C 58 05 FF FE 00 00 FF F0")), 0);
    // The last seven bytes must be record 86 (0x56) with a single 0, so this request always ends
    // with it.
    EXPECT_EQ(to_hex(Bytes(net.end() - 7, net.end())), "FF FA 2C 56 00 FF F0");
    // Each 88 query carries its item plus four zero bytes, while each 89 query carries only the
    // item. The empty password still gives a login record with no payload.
    EXPECT_EQ(
        to_hex(build([](std::uint8_t* out, std::size_t n) { return build_get_info("", out, n); })),
        to_hex(cat({record(0), record(89, {2}), record(89, {4}), record(89, {6}), record(88, {0, 0, 0, 0, 0}),
                    record(88, {2, 0, 0, 0, 0}), record(88, {4, 0, 0, 0, 0})})));
    // Record 94 carries the port number 4, and 77 and 76 each carry a single 0 byte.
    EXPECT_EQ(
        to_hex(build([](std::uint8_t* out, std::size_t n) { return build_get_delimiters("", 4, out, n); })),
        to_hex(cat({record(0), record(94, {4}), record(77, {0}), record(76, {0})})));
}

TEST(ConfigCodecBuilders, BufferTooSmallGivesZero) {
    const std::string pw = "secret";
    PortSettings s = sample_port();
    DeviceInfo info;
    struct Case {
        const char* what;
        Builder builder;
        std::size_t needed; // the smallest buffer that works
        std::size_t written;
    };
    // needed is the smallest buffer that works and written is the expected length; a 0 in either
    // means the full build decides. Login is the password plus 6 bytes of framing. Get port writes
    // 13 bytes after the login (a 7-byte select record and a 6-byte query) but needs 15.
    const Case cases[] = {
        {"login", [&](std::uint8_t* b, std::size_t n) { return build_login(pw, b, n); }, pw.size() + 6,
         pw.size() + 6},
        {"change password",
         [&](std::uint8_t* b, std::size_t n) { return build_change_password(pw, "newer", b, n); },
         pw.size() + 5 + 14, pw.size() + 5 + 14},
        // Two bytes more than it writes.
        {"get port", [&](std::uint8_t* b, std::size_t n) { return build_get_port(pw, 1, b, n); },
         pw.size() + 6 + 15, pw.size() + 6 + 13},
        {"get delimiters", [&](std::uint8_t* b, std::size_t n) { return build_get_delimiters(pw, 1, b, n); },
         pw.size() + 6 + 21, pw.size() + 6 + 21},
        {"set port",
         [&](std::uint8_t* b, std::size_t n) { return build_set_port(pw, 1, s, true, true, b, n); }, 0, 0},
        {"set SNMP and network",
         [&](std::uint8_t* b, std::size_t n) { return build_set_snmp_network(pw, info, b, n); }, 0, 0},
    };
    for (const Case& c : cases) {
        const std::size_t written = build(c.builder).size();
        // For the two set builders, the length of the full build is taken as the smallest buffer.
        const std::size_t needed = c.needed ? c.needed : written;
        if (c.written) {
            EXPECT_EQ(written, c.written) << c.what;
        }
        // A buffer of exactly `needed` bytes gives the full request, and one byte less gives 0, so
        // a builder never hands back a partial request.
        EXPECT_EQ(build(c.builder, needed).size(), written) << c.what;
        EXPECT_EQ(build(c.builder, needed - 1).size(), 0u) << c.what;
    }
    // Together more than 36 characters do not fit the 50-byte change-password request.
    EXPECT_GT(build(
                  [](std::uint8_t* b, std::size_t n) {
                      return build_change_password(std::string(18, 'a'), std::string(18, 'b'), b, n);
                  },
                  50)
                  .size(),
              0u);
    EXPECT_EQ(build(
                  [](std::uint8_t* b, std::size_t n) {
                      return build_change_password(std::string(19, 'a'), std::string(18, 'b'), b, n);
                  },
                  50)
                  .size(),
              0u);
}

TEST(ConfigCodecBuilders, LinkRecordMarking) {
    struct Case {
        const char* what;
        std::uint8_t mode;
        std::uint32_t ext_len;
        std::size_t data_bytes; // after the mode byte
    };
    // Data bytes sent after the mode: the short form is 8. An extended TCP server sends 11 and an
    // extended TCP client 13, whatever larger ext_len they hold. UDP sends ext_len bytes. Mode 4
    // always sends 26. Query mode 5 and unknown mode 9 send none. A TCP client with ext_len 12
    // falls back to the short form.
    const Case cases[] = {
        {"TCP server, short", 1, 0, 8},
        {"TCP client, short", 2, 0, 8},
        {"UDP, short", 3, 0, 8},
        {"TCP server, extended", 1, 11, 11},
        {"TCP client, extended", 2, 13, 13},
        {"UDP, two groups", 3, 24, 24},
        {"UDP, eight groups", 3, 90, 90},
        {"TCP server with a UDP-sized ext_len is still extended", 1, 24, 11},
        {"TCP client with ext_len 12 is short", 2, 12, 8},
        {"two-LAN UDP, fresh", 4, 0, 26},
        {"two-LAN UDP, as read from the device", 4, 26, 26},
        {"query TCP server data", 5, 0, 0},
        {"unknown mode", 9, 0, 0},
    };
    for (const Case& c : cases) {
        PortSettings s;
        s.link_mode = c.mode;
        s.ext_len = c.ext_len;
        // ext is filled with 1, 2, 3, ..., so a first data byte of 1 shows that the data was
        // copied from the start of ext.
        for (std::size_t i = 0; i < sizeof s.ext; ++i)
            s.ext[i] = static_cast<std::uint8_t>(i + 1);
        const Bytes b = build([&](std::uint8_t* o, std::size_t n) { return build_link_record(s, o, n); });
        // The expected size is the 4-byte head, the mode byte, the data and the 2 closing bytes.
        ASSERT_EQ(b.size(), 4 + 1 + c.data_bytes + 2) << c.what;
        EXPECT_EQ(b[4], c.mode) << c.what << ": the mode goes out without its mark";
        if (c.data_bytes != 8 && c.data_bytes > 0) {
            EXPECT_EQ(b[5], 1) << c.what << ": data from ext";
        }
    }
}

// ---------------------------------------------------------------- parsers

// The replies a device sends to build_get_port for a Normal device.
Bytes port_replies(std::uint32_t baud = 115200) {
    return cat({record(101, {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
                             static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)}),
                record(102, {8}), record(103, {3}), record(104, {2}), record(105, {3}),
                record(189, cat({{1}, text_bytes("lineA"), {0}})), record(190, {2}), record(191, {5}),
                record(192, hex("02 C6 12 00 05 A1 0F 00 00")), record(193, {0x34, 0x12}),
                record(198, {2, 0, 0x0D}), record(199, {1}), record(185, {1})});
}

TEST(ConfigCodecParsers, PortReplyFillsEveryField) {
    // The status record must come first, or the replies after it are not taken.
    const Bytes block = cat({record(100, {'S'}), port_replies()});
    PortSettings s;
    std::uint32_t mask = 0;
    EXPECT_EQ(parse_port_reply(block.data(), block.size(), mask, s), 'S');
    // One block carrying every reply of a get-port exchange completes that exchange's mask and
    // returns the status character.
    EXPECT_EQ(mask, expected_get_port_mask(false, false));
    EXPECT_EQ(s.baud, 115200u);
    EXPECT_EQ(s.data_bits, 8);
    EXPECT_EQ(s.parity, 3);
    EXPECT_EQ(s.stop_bits, 2);
    EXPECT_EQ(s.flow_control, 3);
    EXPECT_STREQ(s.alias, "lineA");
    EXPECT_EQ(s.type, 2);
    EXPECT_EQ(s.type_caps, 5);
    EXPECT_EQ(s.link_mode, 2);
    EXPECT_EQ(format_ipv4(s.link_ip), "198.18.0.5");
    EXPECT_EQ(s.link_port, 4001);
    EXPECT_EQ(s.ext_len, 0u);
    EXPECT_EQ(s.extra_word, 0x1234);
    EXPECT_EQ(s.sn_delim_kind, 2);
    // The characters 00 0D are read low byte first as 0x0D00, so one delimiter character sits in
    // the high byte.
    EXPECT_EQ(s.sn_delim_value, 0x0D00);
    EXPECT_EQ(s.keep_serial_buffer, 1);
    EXPECT_EQ(s.virtual_com, 1);
}

TEST(ConfigCodecParsers, StatusFirstAndSeveralBlocks) {
    const Bytes replies = port_replies();
    // Half the length plus 3 cuts inside a record, so neither block holds every reply.
    const std::size_t half = replies.size() / 2 + 3; // cut inside a record
    const Bytes first =
        cat({record(100, {'S'}), Bytes(replies.begin(), replies.begin() + static_cast<long>(half))});
    const Bytes second(replies.begin() + static_cast<long>(half), replies.end());

    {
        SCOPED_TRACE("status in the first block, the rest in the second");
        PortSettings s;
        std::uint32_t mask = 0;
        EXPECT_EQ(parse_port_reply(first.data(), first.size(), mask, s), 'S');
        EXPECT_NE(mask, expected_get_port_mask(false, false));
        // The mask is carried from one call to the next. The second block has no status of its
        // own, so it returns 'U', but its replies still complete the mask that the first block
        // started.
        EXPECT_EQ(parse_port_reply(second.data(), second.size(), mask, s), 'U');
        EXPECT_EQ(mask, expected_get_port_mask(false, false));
    }
    {
        SCOPED_TRACE("replies before the status are not taken");
        PortSettings s;
        std::uint32_t mask = 0;
        // Replies that come before any status are ignored, so neither the mask nor the values
        // change. A later status alone then sets only the status bit.
        EXPECT_EQ(parse_port_reply(replies.data(), replies.size(), mask, s), 'U');
        EXPECT_EQ(mask, 0u);
        EXPECT_EQ(s.baud, 0u);
        const Bytes status = record(100, {'S'});
        parse_port_reply(status.data(), status.size(), mask, s);
        EXPECT_EQ(mask, seen::status);
    }
    {
        SCOPED_TRACE("finding the status restarts the mask at exactly 0x1");
        DeviceInfo info;
        // The mask starts with unrelated high bits set. Finding the status resets it to the status
        // bit alone, so stale bits from an earlier exchange do not survive.
        std::uint32_t mask = 0xF0000000u;
        const Bytes status = cat({record(100, {'S'})});
        EXPECT_EQ(parse_snmp_reply(status.data(), status.size(), mask, info), 'S');
        EXPECT_EQ(mask, seen::status);
    }
    {
        SCOPED_TRACE("a refused login");
        PortSettings s;
        std::uint32_t mask = 0;
        // A refused login ('F') sets only the status bit, and a second 'F' record changes nothing.
        const Bytes refused = cat({record(100, {'F'}), record(100, {'F'})});
        EXPECT_EQ(parse_port_reply(refused.data(), refused.size(), mask, s), 'F');
        EXPECT_EQ(mask, seen::status);
    }
}

TEST(ConfigCodecParsers, FindingRules) {
    struct Case {
        const char* what;
        Bytes block;
        std::uint32_t bit;
        std::uint8_t data_bits; // expected, 0 when not taken
    };
    // The first of two copies wins. A code counts only after 2C (44). A one-byte data-size reply
    // must be followed at once by FF F0, so "66 08 00 FF F0" is refused. Code-like bytes inside an
    // alias payload are skipped and the real reply after it is taken. A reply whose FF F0 is cut
    // off by the end of the block is not taken.
    const Case cases[] = {
        {"first of two copies", cat({record(100, {'S'}), record(102, {7}), record(102, {8})}),
         seen::data_size, 7},
        {"code without 44 before it", cat({record(100, {'S'}), hex("00 66 08 FF F0")}), seen::data_size, 0},
        {"closing bytes at the wrong place", cat({record(100, {'S'}), hex("FF FA 2C 66 08 00 FF F0")}),
         seen::data_size, 0},
        {"code inside an alias text, then the real reply",
         cat({record(100, {'S'}), record(189, cat({{1}, hex("2C 66 07 41"), {0}})), record(102, {8})}),
         seen::data_size, 8},
        {"closing bytes cut off by the end of the block", cat({record(100, {'S'}), hex("FF FA 2C 66 08 FF")}),
         seen::data_size, 0},
    };
    for (const Case& c : cases) {
        PortSettings s;
        std::uint32_t mask = 0;
        parse_port_reply(c.block.data(), c.block.size(), mask, s);
        // The data_size bit is set exactly when the value was taken, so the bit and the field
        // always agree.
        EXPECT_EQ((mask & c.bit) != 0, c.data_bits != 0) << c.what;
        EXPECT_EQ(s.data_bits, c.data_bits) << c.what;
    }
}

TEST(ConfigCodecParsers, FieldRules) {
    struct Case {
        const char* what;
        Bytes replies;
        std::function<void(const PortSettings&, std::uint32_t)> check;
    };
    const Case cases[] = {
        {"flow control above 4 is seen but not taken", record(105, {9}),
         [](const PortSettings& s, std::uint32_t m) {
             EXPECT_TRUE(m & seen::flow_control);
             // A flow control value above 4 sets the bit, so the reply counts as seen, but the
             // field keeps its 0.
             EXPECT_EQ(s.flow_control, 0);
         }},
        {"alias cut to six characters", record(189, cat({{1}, text_bytes("abcdefghij"), {0}})),
         [](const PortSettings& s, std::uint32_t) { EXPECT_STREQ(s.alias, "abcdef"); }},
        {"text without its zero byte does not count", record(189, cat({{1}, text_bytes("abc")})),
         [](const PortSettings& s, std::uint32_t m) {
             EXPECT_FALSE(m & seen::alias);
             // A text record without its zero byte sets no bit and leaves alias empty.
             EXPECT_STREQ(s.alias, "");
         }},
        {"one delimiter character keeps kind 2", record(198, {2, 0x00, 0x0D}),
         [](const PortSettings& s, std::uint32_t) {
             EXPECT_EQ(s.sn_delim_kind, 2);
             EXPECT_EQ(s.sn_delim_value, 0x0D00);
         }},
        {"two delimiter characters become kind 3", record(198, {2, 0x0A, 0x0D}),
         [](const PortSettings& s, std::uint32_t) {
             EXPECT_EQ(s.sn_delim_kind, 3);
             // With two nonzero characters, 0A 0D, the kind becomes 3 and the value 0x0D0A, which
             // is what the builder sends back as kind 3.
             EXPECT_EQ(s.sn_delim_value, 0x0D0A);
         }},
        {"network-to-serial old style", record(197, {1, 0xE8, 0x03}),
         [](const PortSettings& s, std::uint32_t m) {
             EXPECT_TRUE(m & seen::ns_delimiter);
             EXPECT_EQ(s.ns_delim_kind, 1);
             // 197 is the old network-to-serial delimiter: kind 1 with E8 03 read low byte first
             // as 1000.
             EXPECT_EQ(s.ns_delim_value, 1000);
         }},
        {"LAN port", record(179, {2}),
         [](const PortSettings& s, std::uint32_t m) {
             EXPECT_TRUE(m & seen::lan_port);
             EXPECT_EQ(s.lan_port, 2);
         }},
        {"TCP server, short", record(192, hex("01 A1 0F 01 C6 12 00 01 00")),
         [](const PortSettings& s, std::uint32_t) {
             EXPECT_EQ(s.link_mode, 1);
             EXPECT_EQ(s.link_port, 4001);
             // In the short TCP server form, port A1 0F = 4001 is followed by filter flag 1 and
             // address C6 12 00 01 = 198.18.0.1. The eighth byte is not kept.
             EXPECT_EQ(s.filter_ip, 1);
             EXPECT_EQ(format_ipv4(s.link_ip), "198.18.0.1");
             EXPECT_EQ(s.ext_len, 0u);
         }},
        {"UDP, short", record(192, hex("03 C6 12 00 09 88 13 A2 0F")),
         [](const PortSettings& s, std::uint32_t) {
             EXPECT_EQ(s.link_mode, 3);
             EXPECT_EQ(format_ipv4(s.link_ip), "198.18.0.9");
             EXPECT_EQ(s.link_port, 5000);
             EXPECT_EQ(s.udp_local_port, 4002);
         }},
        {"TCP server, extended, trailing byte dropped",
         record(192, hex("01 A1 0F 00 00 00 00 00 04 00 00 00 EE")),
         [](const PortSettings& s, std::uint32_t) {
             EXPECT_EQ(s.link_mode, 1);
             // Twelve data bytes give ext_len 11. The twelfth byte, EE, is dropped, so ext[11]
             // stays 0.
             EXPECT_EQ(s.ext_len, 11u);
             EXPECT_EQ(to_hex(Bytes(s.ext, s.ext + 12)), "A1 0F 00 00 00 00 00 04 00 00 00 00");
         }},
        {"TCP client, extended", record(192, hex("02 C6 12 00 05 A1 0F 01 C6 12 00 06 A2 0F 00")),
         [](const PortSettings& s, std::uint32_t) {
             EXPECT_EQ(s.link_mode, 2);
             // Fourteen bytes give ext_len 13, and the last kept byte, ext[12], is the 0F of the
             // second port.
             EXPECT_EQ(s.ext_len, 13u);
             EXPECT_EQ(s.ext[12], 0x0F);
         }},
        {"two-LAN UDP", record(192, cat({{4}, Bytes(26, 0x11)})),
         [](const PortSettings& s, std::uint32_t) {
             EXPECT_EQ(s.link_mode, 4);
             // Two-LAN UDP keeps all 26 bytes in ext.
             EXPECT_EQ(s.ext_len, 26u);
             EXPECT_EQ(s.ext[25], 0x11);
         }},
        {"unknown mode stored alone", record(192, hex("09 01 02")),
         [](const PortSettings& s, std::uint32_t m) {
             EXPECT_TRUE(m & seen::link);
             EXPECT_EQ(s.link_mode, 9);
             // An unknown mode 9 marks the link as seen and keeps the mode, but stores no data, so
             // ext_len stays 0.
             EXPECT_EQ(s.ext_len, 0u);
         }},
        {"link record without a mode byte does not count", hex("FF FA 2C C0 FF F0"),
         [](const PortSettings&, std::uint32_t m) { EXPECT_FALSE(m & seen::link); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A status record is put in front of each case, because replies before a status are not
        // taken.
        const Bytes block = cat({record(100, {'S'}), c.replies});
        PortSettings s;
        std::uint32_t mask = 0;
        parse_port_reply(block.data(), block.size(), mask, s);
        c.check(s, mask);
    }
}

TEST(ConfigCodecParsers, UdpGroupsRoundTripAsExtended) {
    // Two bytes of local port plus two 11-byte groups give the 24 bytes of an extended UDP record.
    Bytes data = {0xA2, 0x0F}; // local port, then two groups of 11 bytes
    for (int g = 0; g < 2; ++g) {
        const Bytes group = {1, 0x88, 0x13, 198, 18, 0, static_cast<std::uint8_t>(10 + g), 198, 18, 0, 20};
        data.insert(data.end(), group.begin(), group.end());
    }
    ASSERT_EQ(data.size(), 24u);
    const Bytes block = cat({record(100, {'S'}), record(192, cat({{3}, data}))});
    PortSettings s;
    std::uint32_t mask = 0;
    parse_port_reply(block.data(), block.size(), mask, s);
    EXPECT_EQ(s.link_mode, 3);
    EXPECT_EQ(s.ext_len, 24u);
    const Bytes sent = build([&](std::uint8_t* b, std::size_t n) { return build_link_record(s, b, n); });
    // Read and written back, the record comes out the same bytes, with the request code 92 in
    // place of the reply code 192.
    EXPECT_EQ(to_hex(sent), to_hex(record(92, cat({{3}, data}))));
}

// Link data is not escaped: FF F0 inside it is data. Every numeric field of every link-data form
// holds values whose bytes are FF F0, FF FF or F0; the reply must give those values back, and the
// settings read from it must build the same data again (what a read-modify-write sends).
struct LinkForm {
    const char* name;
    std::uint8_t mode;
    Bytes data;            // as the device sends it, after the mode byte
    // For the short forms, kept is 8, but the comparison rebuilds only the fields held in
    // settings.
    std::size_t kept;      // bytes of it the settings keep (the reply's trailing byte dropped)
    std::uint32_t ext_len; // 0: short form
    struct Field {
        const char* name;
        // `at` and `width` place a field inside data, counted from the first byte after the mode.
        std::size_t at, width;
    };
    std::vector<Field> fields;
};

std::vector<LinkForm> link_forms() {
    Bytes udp_ext = {0xA2, 0x0F};
    for (int g = 0; g < 2; ++g) {
        const Bytes group = {1, 0x88, 0x13, 198, 18, 0, static_cast<std::uint8_t>(10 + g), 198, 18, 0, 20};
        udp_ext.insert(udp_ext.end(), group.begin(), group.end());
    }
    // Two-LAN data starts with a 16-bit group count of 2 (02 00), followed by two 12-byte parts: 2
    // + 24 = 26.
    Bytes two_lan = {2, 0};
    for (int lan = 0; lan < 2; ++lan) {
        const Bytes part = {198, 18, 1, 1, 198, 18, 1, 9, 0x88, 0x13, 0xA1, 0x0F};
        two_lan.insert(two_lan.end(), part.begin(), part.end());
    }
    return {
        {"TCP server, short", 1, hex("A1 0F 01 C6 12 00 01 00"), 8, 0,
         {{"local port", 0, 2}, {"filter flag", 2, 1}, {"filter address", 3, 4}}},
        {"TCP client, short", 2, hex("C6 12 00 05 A1 0F 00 00"), 8, 0,
         {{"destination", 0, 4}, {"destination port", 4, 2}}},
        {"UDP, short", 3, hex("C6 12 00 09 88 13 A2 0F"), 8, 0,
         {{"destination", 0, 4}, {"destination port", 4, 2}, {"local port", 6, 2}}},
        {"TCP server, extended", 1, hex("A1 0F 01 C6 12 00 01 04 00 00 00 00"), 11, 11,
         {{"local port", 0, 2}, {"filter flag", 2, 1}, {"filter address", 3, 4}, {"connection limit", 7, 4}}},
        {"TCP client, extended", 2, hex("C6 12 00 05 A1 0F 01 C6 12 00 06 A2 0F 00"), 13, 13,
         {{"destination", 0, 4},
          {"destination port", 4, 2},
          {"second enabled", 6, 1},
          {"second destination", 7, 4},
          {"second port", 11, 2}}},
        {"UDP, extended", 3, udp_ext, 24, 24,
         {{"local port", 0, 2},
          {"group 1 enabled", 2, 1},
          {"group 1 port", 3, 2},
          {"group 1 from", 5, 4},
          {"group 1 to", 9, 4},
          {"group 2 enabled", 13, 1},
          {"group 2 port", 14, 2},
          {"group 2 from", 16, 4},
          {"group 2 to", 20, 4}}},
        {"two-LAN UDP", 4, two_lan, 26, 26,
         {{"group count", 0, 2},
          {"LAN 1 first", 2, 4},
          {"LAN 1 last", 6, 4},
          {"LAN 1 port", 10, 2},
          {"LAN 1 local port", 12, 2},
          {"LAN 2 first", 14, 4},
          {"LAN 2 last", 18, 4},
          {"LAN 2 port", 22, 2},
          {"LAN 2 local port", 24, 2}}},
    };
}

// The values a field of `width` bytes is tried with.
std::vector<Bytes> awkward_values(std::size_t width) {
    // Every value contains FF, F0 or both, so a parser that stops at the first FF F0 would cut the
    // record short. The four-byte values put FF F0 at different offsets.
    if (width == 1) return {{0xFF}, {0xF0}};
    if (width == 2) return {{0xFF, 0xF0}, {0xFF, 0xFF}, {0xF0, 0xFF}, {0xF0, 0xF0}};
    return {{0xFF, 0xF0, 0xFF, 0xF0}, {0x00, 0xFF, 0xF0, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}, {0xF0, 0xFF, 0xF0, 0xFA},
            {0xC6, 0x12, 0xFF, 0xF0}};
}

// What the settings hold of the link data, laid out as on the wire.
Bytes held_link_data(const PortSettings& s, const LinkForm& form) {
    // Extended forms are held in ext exactly as received. Short forms are rebuilt from the fields,
    // with 16-bit values low byte first. link_ip is copied as it sits in memory, so the comparison
    // holds only when the parser stores the address in wire byte order.
    if (form.ext_len > 0) return Bytes(s.ext, s.ext + form.kept);
    Bytes out(8, 0);
    const auto put16 = [&](std::size_t at, std::uint16_t v) {
        out[at] = static_cast<std::uint8_t>(v);
        out[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    if (form.mode == LINK_TCP_SERVER) {
        put16(0, s.link_port);
        out[2] = s.filter_ip;
        std::memcpy(&out[3], &s.link_ip, 4);
    } else {
        std::memcpy(&out[0], &s.link_ip, 4);
        put16(4, s.link_port);
        // A short TCP client fills only bytes 0 to 5; its last two bytes stay zero, which the
        // write-back check below expects.
        if (form.mode == LINK_UDP) put16(6, s.udp_local_port);
    }
    return out;
}

TEST(ConfigCodecLinkData, CloseBytesInsideTheDataAreData) {
    // Record 185 carries virtual_com, so finding it proves the parser went past the link data
    // correctly.
    const Bytes after = record(185, {1}); // the record that follows the link reply in a port read
    for (const LinkForm& form : link_forms()) {
        for (const LinkForm::Field& field : form.fields) {
            for (const Bytes& value : awkward_values(field.width)) {
                Bytes data = form.data;
                // The awkward value overwrites just this field, and the rest of the form's data
                // stays valid.
                std::copy(value.begin(), value.end(), data.begin() + static_cast<long>(field.at));
                SCOPED_TRACE(std::string(form.name) + ", " + field.name + " = " + to_hex(value));
                const Bytes link = record(192, cat({{form.mode}, data}));
                // Followed by the next record, and as the last record of the block.
                for (const Bytes& block : {cat({record(100, {'S'}), link, after}), cat({record(100, {'S'}), link})}) {
                    PortSettings s;
                    std::uint32_t mask = 0;
                    parse_port_reply(block.data(), block.size(), mask, s);
                    ASSERT_TRUE(mask & seen::link);
                    EXPECT_TRUE(mask_consistent(mask));
                    EXPECT_EQ(s.link_mode, form.mode);
                    EXPECT_EQ(s.ext_len, form.ext_len);
                    EXPECT_EQ(to_hex(held_link_data(s, form)), to_hex(Bytes(data.begin(), data.begin() + static_cast<long>(form.kept))));
                    // The status record is 7 bytes, so only the block that includes `after` is
                    // longer than the link record plus 7.
                    if (block.size() > link.size() + 7) {
                        EXPECT_EQ(s.virtual_com, 1) << "the next record is found";
                    }

                    // Written back, the device gets the same data.
                    const Bytes sent =
                        build([&](std::uint8_t* b, std::size_t n) { return build_link_record(s, b, n); });
                    Bytes expected_data(data.begin(), data.begin() + static_cast<long>(form.kept));
                    // The short TCP client does not hold its last two data bytes, so they are
                    // written back as zeros.
                    if (form.ext_len == 0 && form.mode == LINK_TCP_CLIENT) expected_data[6] = expected_data[7] = 0;
                    EXPECT_EQ(to_hex(sent), to_hex(record(92, cat({{form.mode}, expected_data}))));
                }
            }
        }
    }
}

TEST(ConfigCodecLinkData, ALinkRecordOfAWrongLengthIsNotTaken) {
    struct Case {
        const char* what;
        Bytes link;
    };
    // None of these payload lengths matches a layout of its mode. The last case is a TCP server
    // record whose first FF F0 leaves just two data bytes.
    const Case cases[] = {
        {"TCP server, 10 data bytes", record(192, hex("01 A1 0F 00 00 00 00 00 04 00 00"))},
        {"TCP client, 12 data bytes", record(192, hex("02 C6 12 00 05 A1 0F 01 C6 12 00 06 A2"))},
        {"UDP, a cut group", record(192, hex("03 A2 0F 01 88 13 C6 12 00 0A C6 12"))},
        {"two-LAN, 25 bytes", record(192, cat({{4}, Bytes(25, 0x11)}))},
        // The closing bytes the first FF F0 would give: a local port of 61695, then nothing more.
        {"TCP server cut after FF F0", cat({hex("FF FA 2C C0 01 FF F0")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes block = cat({record(100, {'S'}), c.link, record(185, {1})});
        PortSettings s;
        std::uint32_t mask = 0;
        parse_port_reply(block.data(), block.size(), mask, s);
        EXPECT_FALSE(mask & seen::link);
        // A link record of the wrong length must leave the mask inconsistent, and parse_link_reply
        // on the same block must do the same.
        EXPECT_FALSE(mask_consistent(mask)) << "a read with it must not be used";
        mask = 0;
        parse_link_reply(block.data(), block.size(), mask, s);
        EXPECT_FALSE(mask_consistent(mask));
    }
    // The same bytes inside another record's payload are that record's business.
    const Bytes alias = record(189, cat({{1}, hex("2C C0 01 FF F0 41"), {0}}));
    const Bytes block = cat({record(100, {'S'}), alias, record(185, {1})});
    PortSettings s;
    std::uint32_t mask = 0;
    parse_port_reply(block.data(), block.size(), mask, s);
    // The same bytes inside an alias payload neither set the link bit nor spoil the mask.
    EXPECT_TRUE(mask_consistent(mask));
    EXPECT_FALSE(mask & seen::link);
}

TEST(ConfigCodecLinkData, ARecordCutByTheBlockIsCarriedWhole) {
    // Wherever TCP cuts a port reply, what the block's end leaves unfinished is carried in front of
    // the next block, and the two blocks give what the whole reply gives. A cut right after FF F0
    // inside the data, where a shorter layout of the mode would end, cannot be told from that
    // layout's end; those cuts are left out.
    for (const LinkForm& form : link_forms()) {
        for (const LinkForm::Field& field : form.fields) {
            for (const Bytes& value : awkward_values(field.width)) {
                Bytes data = form.data;
                std::copy(value.begin(), value.end(), data.begin() + static_cast<long>(field.at));
                SCOPED_TRACE(std::string(form.name) + ", " + field.name + " = " + to_hex(value));
                const Bytes reply = cat({record(100, {'S'}), record(192, cat({{form.mode}, data})), record(185, {1})});
                // The status record takes 7 bytes, and the link record's code sits 3 bytes into
                // its head, at offset 10.
                const std::size_t code_at = 7 + 3;
                // Every cut position from 1 to size - 1 is tried, including cuts inside the head
                // and inside the closing bytes.
                for (std::size_t cut = 1; cut < reply.size(); ++cut) {
                    // A cut is skipped when the block ends with FF F0 inside the link data and
                    // payload_length_fits says a layout of code 192 ends there. Such a block looks
                    // exactly like a whole shorter record. The length checked runs from the mode
                    // byte up to the FF.
                    const bool ambiguous = cut > code_at + 2 && reply[cut - 2] == kIac && reply[cut - 1] == kSe &&
                                           cut - 2 < code_at + 2 + data.size() &&
                                           payload_length_fits(192, &reply[code_at + 1], cut - 2 - (code_at + 1));
                    if (ambiguous) continue;
                    const Bytes first(reply.begin(), reply.begin() + static_cast<long>(cut));
                    // unfinished_tail counts the bytes at the block's end that do not yet form a
                    // whole record. Exactly those bytes are put in front of the rest of the reply.
                    const std::size_t tail = unfinished_tail(first.data(), first.size());
                    ASSERT_LE(tail, first.size());
                    const Bytes second = cat({Bytes(first.end() - static_cast<long>(tail), first.end()),
                                              Bytes(reply.begin() + static_cast<long>(cut), reply.end())});
                    PortSettings s;
                    std::uint32_t mask = 0;
                    parse_port_reply(first.data(), first.size(), mask, s);
                    parse_port_reply(second.data(), second.size(), mask, s);
                    ASSERT_TRUE(mask & seen::link) << "cut at " << cut;
                    ASSERT_TRUE(mask_consistent(mask)) << "cut at " << cut;
                    EXPECT_EQ(to_hex(held_link_data(s, form)),
                              to_hex(Bytes(data.begin(), data.begin() + static_cast<long>(form.kept))))
                        << "cut at " << cut;
                    // The uncut reply leaves nothing unfinished.
                    EXPECT_EQ(unfinished_tail(reply.data(), reply.size()), 0u);
                }
            }
        }
    }
}

TEST(ConfigCodecLinkData, RecordEndsByLength) {
    // Fixed-length records end where their length puts them, whatever FF F0 their payload holds.
    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t tail;
    };
    // A netmask record has a five-byte payload, so FF F0 after only two of its bytes leaves all 7
    // bytes unfinished; baud (four bytes) and link data work the same way. A code with no known
    // length, 0x7F, ends at its first FF F0. A text is open until its zero byte and FF F0. A stray
    // FF FA after the last record is a 2-byte tail.
    const Case cases[] = {
        {"netmask 255.240.0.0, whole", record(188, hex("05 FF F0 00 00")), 0},
        {"netmask cut after FF F0", hex("FF FA 2C BC 05 FF F0"), 7},
        {"baud cut after FF F0", hex("FF FA 2C 65 00 FF F0"), 7},
        {"link data cut after a local port of 61695", hex("FF FA 2C C0 01 FF F0 00"), 8},
        {"unknown code ends at its first IAC SE", hex("FF FA 2C 7F 01 FF F0"), 0},
        {"text cut after FF F0", hex("FF FA 2C BD 03 FF F0 41"), 8},
        {"junk after the last record", cat({record(101, hex("00 00 25 80")), hex("FF FA")}), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unfinished_tail(c.bytes.data(), c.bytes.size()), c.tail) << c.what;
}

TEST(ConfigCodecParsers, OldStyleTwoCharactersGoBackAsKindThree) {
    // Old-style kind 2 with the two characters 0A 0D is read as kind 3.
    const Bytes block = cat({record(100, {'S'}), record(198, {2, 0x0A, 0x0D})});
    PortSettings s = sample_port();
    std::uint32_t mask = 0;
    parse_port_reply(block.data(), block.size(), mask, s);
    const Bytes sent =
        build([&](std::uint8_t* b, std::size_t n) { return build_set_port("", 1, s, false, false, b, n); });
    // Built again without the Lu family, the old delimiter goes out as record 98 with kind 3 and
    // 0A 0D.
    EXPECT_GE(find(sent, record(98, {3, 0x0A, 0x0D})), 0) << to_hex(sent);
}

TEST(ConfigCodecParsers, SetReplyFollowsWhatWasSent) {
    // The echoes are the type (190), the new serial-to-network delimiter (177), the new
    // network-to-serial delimiter (176), and the old delimiter (198).
    const Bytes echoes =
        cat({record(190, {3}), record(177, hex("07 00 C8 80 02 0D 0A 00 AC 05")),
             record(176, hex("03 00 64 00 01 0D 00 00 09 00")), record(198, {1, 0x10, 0x00})});
    {
        SCOPED_TRACE("new style, type not sent");
        PortSettings s;
        // With new_delimiter set, 177 and 176 are taken and 198 is passed over; the type is taken
        // only when it was sent.
        s.new_delimiter = 1;
        std::uint32_t mask = seen::status;
        parse_set_reply(echoes.data(), echoes.size(), mask, s, false);
        EXPECT_FALSE(mask & seen::type);
        EXPECT_EQ(s.type, 0);
        EXPECT_TRUE(mask & seen::sn_delimiter);
        EXPECT_TRUE(mask & seen::ns_delimiter);
        EXPECT_EQ(s.sn_flags, 7);
        EXPECT_EQ(s.sn_timer, 0x80C8);
        EXPECT_EQ(s.sn_char2, 0x0A);
        EXPECT_EQ(s.sn_max_bytes, 1452);
        EXPECT_EQ(s.ns_timer, 100);
        EXPECT_EQ(s.ns_len, 1);
        // sn_timer C8 80 = 0x80C8 and maximum AC 05 = 1452 are taken. On the network side, timer
        // 64 00 = 100 and length 1 are taken, but 09 00 is not.
        EXPECT_EQ(s.ns_max_bytes, 0) << "maximum bytes not in use: not taken";
        EXPECT_EQ(s.sn_delim_kind, 0);
    }
    {
        SCOPED_TRACE("old style, type sent");
        // Without new_delimiter, only 198 counts: kind 1 with 10 00 read low byte first as 16. The
        // new-style echoes are not taken.
        PortSettings s;
        std::uint32_t mask = seen::status;
        parse_set_reply(echoes.data(), echoes.size(), mask, s, true);
        EXPECT_TRUE(mask & seen::type);
        EXPECT_EQ(s.type, 3);
        EXPECT_EQ(s.sn_delim_kind, 1);
        EXPECT_EQ(s.sn_delim_value, 16);
        EXPECT_EQ(s.sn_flags, 0);
        EXPECT_FALSE(mask & seen::ns_delimiter);
    }
    {
        // This block has no status record, yet the delimiter reader still takes 177, and the mask
        // becomes sn_delimiter alone. With flags 0x0002, the timer keeps its 77 and the maximum
        // stays 0, while char1 is taken.
        SCOPED_TRACE("the delimiter reader takes only the new style, only the parts in use");
        PortSettings s;
        s.sn_timer = 77;
        const Bytes block = record(177, hex("02 00 C8 00 01 0D 00 00 AC 05"));
        std::uint32_t mask = 0;
        parse_delimiter_reply(block.data(), block.size(), mask, s);
        EXPECT_EQ(mask, seen::sn_delimiter);
        EXPECT_EQ(s.sn_timer, 77);
        EXPECT_EQ(s.sn_char1, 0x0D);
        EXPECT_EQ(s.sn_max_bytes, 0);
    }
}

TEST(ConfigCodecParsers, SnmpAndInfoReplies) {
    const Bytes block =
        cat({record(100, {'S'}), record(189, cat({{3}, text_bytes("a-name-longer-than-16"), {0}})),
             record(189, cat({{5}, text_bytes("hall 2"), {0}})), record(189, cat({{7}, {0}})),
             record(188, hex("00 01 02 03 04")), record(188, hex("01 C6 12 01 0A")),
             record(188, hex("03 C6 12 00 01")), record(188, hex("05 FF FE 00 00"))});
    DeviceInfo info;
    std::uint32_t mask = 0;
    EXPECT_EQ(parse_info_reply(block.data(), block.size(), mask, info), 'S');
    EXPECT_EQ(mask, kExpectedInfoMask);
    // A name longer than 16 characters is cut to its first 16.
    EXPECT_STREQ(info.snmp_name, "a-name-longer-th");
    EXPECT_STREQ(info.snmp_location, "hall 2");
    EXPECT_STREQ(info.snmp_contact, "");
    // Network replies use odd items: 1 is the address, 3 the gateway and 5 the mask. Item 0 is
    // passed over.
    EXPECT_EQ(format_ipv4(info.ip), "198.18.1.10") << "item 0 is a question and does not count";
    EXPECT_EQ(format_ipv4(info.gateway), "198.18.0.1");
    EXPECT_EQ(format_ipv4(info.netmask), "255.254.0.0");

    DeviceInfo texts;
    mask = 0;
    // The SNMP reader takes only the three texts from the same block, so ip stays 0.
    parse_snmp_reply(block.data(), block.size(), mask, texts);
    EXPECT_EQ(mask, kExpectedSnmpMask);
    EXPECT_EQ(texts.ip, 0u);
}

TEST(ConfigCodecParsers, PasswordReply) {
    struct Case {
        const char* what;
        Bytes block;
        std::uint8_t result;
        std::uint32_t mask;
    };
    // The result turns on the 189 record after the status. An item-9 echo of the new password, or
    // a bare record, gives 'S'. An echo of another password, or a different item, gives 'F'.
    // Without a status the result is 'U' and the mask stays 0.
    const Case cases[] = {
        {"echo of the new password",
         cat({record(100, {'S'}), record(189, cat({{9}, text_bytes("newpw"), {0}}))}), 'S', 0x11},
        {"echo of another password",
         cat({record(100, {'S'}), record(189, cat({{9}, text_bytes("other"), {0}}))}), 'F', 0x11},
        {"bare confirmation", cat({record(100, {'S'}), hex("FF FA 2C BD FF F0")}), 'S', 0x11},
        {"something else after the code", cat({record(100, {'S'}), hex("FF FA 2C BD 05 FF F0")}), 'F', 0x11},
        {"echo not terminated", cat({record(100, {'S'}), hex("FF FA 2C BD 09 6E 65")}), 'S', 0x11},
        {"echo item code further on",
         cat({record(100, {'S'}), hex("FF FA 2C BD 00"), {9}, text_bytes("newpw"), hex("00 FF F0")}), 'S', 0x11},
        {"status only", record(100, {'S'}), 'S', 0x1},
        {"refused", record(100, {'F'}), 'F', 0x1},
        {"nothing", hex("0D 0A"), 'U', 0x0},
    };
    for (const Case& c : cases) {
        std::uint32_t mask = 0;
        EXPECT_EQ(parse_password_reply(c.block.data(), c.block.size(), mask, "newpw"), c.result) << c.what;
        EXPECT_EQ(mask, c.mask) << c.what;
    }
}

TEST(ConfigCodecParsers, FullBlockAtTheEndOfTheBuffer) {
    // A receive fills all 1024 bytes; the last record is cut off by the block's end. The parsers
    // must look at nothing past it (the sanitizer build checks the heap block's bounds).
    Bytes block(1024, 0x2C);
    const Bytes status = record(100, {'S'});
    std::copy(status.begin(), status.end(), block.begin());
    // The link reply lacks its final SE, so it must not be taken.
    const Bytes tail = hex("FF FA 2C C0 01 A1 0F 00 00 00 00 00 00 FF"); // the link reply without its SE
    std::copy(tail.begin(), tail.end(), block.end() - static_cast<long>(tail.size()));
    // A text record cut before its zero byte is placed just before the cut link reply.
    const Bytes text_tail = hex("FF FA 2C BD 03 41 42");
    std::copy(text_tail.begin(), text_tail.end(),
              block.end() - static_cast<long>(tail.size() + text_tail.size()));

    PortSettings s;
    std::uint32_t mask = 0;
    EXPECT_EQ(parse_port_reply(block.data(), block.size(), mask, s), 'S');
    EXPECT_FALSE(mask & seen::link);
    mask = 0;
    // These calls are made only so that reads past the block's end are caught, so their results
    // are not checked.
    parse_set_reply(block.data(), block.size(), mask, s, true);
    mask = 0;
    parse_link_reply(block.data(), block.size(), mask, s);
    parse_delimiter_reply(block.data(), block.size(), mask, s);
    DeviceInfo info;
    mask = 0;
    parse_info_reply(block.data(), block.size(), mask, info);
    EXPECT_FALSE(mask & seen::snmp_name);
    mask = 0;
    parse_password_reply(block.data(), block.size(), mask, "x");
    EXPECT_EQ(parse_login_status(block.data(), block.size()), 'S');

    // A status reply that ends exactly with the block is found.
    Bytes last(1024, 0);
    std::copy(status.begin(), status.end(), last.end() - static_cast<long>(status.size()));
    EXPECT_EQ(parse_login_status(last.data(), last.size()), 'S');
}

TEST(ConfigCodecParsers, MasksOfTheExchanges) {
    // The literal values pin each exchange's expected mask, so a changed bit in the codec fails
    // here.
    EXPECT_EQ(expected_get_port_mask(false, false), 0x81FFFu);
    EXPECT_EQ(expected_get_port_mask(true, false), 0x281FFFu);
    EXPECT_EQ(expected_get_port_mask(false, true), 0x181FFFu);
    EXPECT_EQ(expected_set_port_mask(false, false, false), 0x81E9Fu);
    EXPECT_EQ(expected_set_port_mask(true, false, true), 0x281EBFu);
    EXPECT_EQ(expected_set_port_mask(false, true, false), 0x181E9Fu);
    EXPECT_EQ(kExpectedSnmpMask, 0xE001u);
    EXPECT_EQ(kExpectedInfoMask, 0x7E001u);
    // Bits beyond the expected mask do not stop it from being complete, but a single missing
    // expected bit does.
    EXPECT_TRUE(mask_complete(0x381FFF, 0x81FFF)) << "a reply the family does not use is no obstacle";
    EXPECT_FALSE(mask_complete(0x81FFE, 0x81FFF));
}

} // namespace
} // namespace nw
