// A serial port as the settings file dialogs show it: the field texts and the link lines of each
// link mode and family, rendered as the English texts.
#include "commands/port_summary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace nw {
namespace {

// Joins the rendered text of every part of one summary line, so a line with no parts comes out as
// the empty string.
std::string text(const SummaryLine& line) {
    std::string out;
    for (const OperatorText& part : line) out += part.render();
    return out;
}

// Renders each link line of the summary in order, giving one string per line for whole-vector
// comparison.
std::vector<std::string> links(const PortSummary& s) {
    std::vector<std::string> out;
    for (const SummaryLine& l : s.link) out.push_back(text(l));
    return out;
}

// Stores the value little-endian, low byte first: 4001 (0x0FA1) becomes A1 0F, which is the order
// the extension bytes below expect.
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
// Copies the four bytes of the parsed address exactly as the Ipv4 holds them in memory, so the
// extension carries the same bytes as a parsed address; the text must parse.
void put_ip(std::uint8_t* p, const char* ip) {
    const Ipv4 address = *parse_ipv4(ip);
    std::memcpy(p, &address, 4);
}

// With these codes, type 2 renders as RS485, parity 3 as Even, flow control 3 as Hardware and
// keep_serial_buffer 2 as Disabled; delimiter kind 3 shows the raw 16-bit value in hex.
TEST(PortSummary, FieldsOfACommonPort) {
    PortSettings p;
    p.type = 2;
    p.baud = 115200;
    p.data_bits = 8;
    p.stop_bits = 1;
    p.parity = 3;
    p.flow_control = 3;
    p.keep_serial_buffer = 2;
    p.sn_delim_kind = 3;
    p.sn_delim_value = 0x0A0D; // the second byte first
    std::strcpy(p.alias, "scale");
    // The second argument is false, so the summary takes the fields that do not depend on the
    // other family.
    const PortSummary s = summarize_port(p, false);
    EXPECT_EQ(text(s.type), "RS485");
    EXPECT_EQ(text(s.baud), "115200");
    EXPECT_EQ(text(s.data_bits), "8 bits");
    EXPECT_EQ(text(s.stop_bits), "1 bit");
    EXPECT_EQ(text(s.parity), "Even");
    EXPECT_EQ(text(s.flow), "Hardware");
    EXPECT_EQ(text(s.delimiter1), "0x0a0d");
    EXPECT_EQ(text(s.delimiter2), "Disabled"); // the serial buffer
    EXPECT_EQ(text(s.alias), "scale");
    p.type = 9; // no text for it: nothing shown
    p.stop_bits = 2;
    EXPECT_EQ(text(summarize_port(p, false).type), "");
    EXPECT_EQ(text(summarize_port(p, false).stop_bits), "2 bits");
}

// Each case sets the serial-side flags, timer and character count and gives the expected first
// delimiter text; a timer with bit 0x8000 set renders as AUTO instead of its milliseconds.
TEST(PortSummary, Delimiters) {
    const struct {
        std::uint16_t flags, timer;
        std::uint8_t len;
        bool lu;
        const char* first;
    } cases[] = {
        {0x7, 50, 2, false, "50 ms 0x0d0a 512 Bytes"},
        {0x7, 0x8000 | 50, 1, false, "AUTO 0x0d 512 Bytes"},
        {0x4, 0, 0, false, "512 Bytes"},
        {0x1, 20, 0, true, "20 ms "},
    };
    // Every case starts from a fresh PortSettings, so no flag or length from an earlier case
    // carries over.
    for (const auto& c : cases) {
        PortSettings p;
        // With new_delimiter set, the flags and timer fields are read instead of sn_delim_kind and
        // sn_delim_value.
        p.new_delimiter = 1;
        p.sn_flags = c.flags;
        p.sn_timer = c.timer;
        p.sn_len = c.len;
        p.sn_char1 = 0x0D;
        p.sn_char2 = 0x0A;
        p.sn_max_bytes = 512;
        p.ns_flags = 0x1;
        p.ns_timer = 0x8000 | 7; // the network side shows its timer, never AUTO
        // In the 0x4 case only the maximum byte count appears, and in the 0x1 case only the timer,
        // with its trailing space kept.
        EXPECT_EQ(text(summarize_port(p, c.lu).delimiter1), c.first);
        // Only in the case with the second argument true is delimiter2 checked, expecting the
        // network-side timer 7 without its 0x8000 bit.
        if (c.lu) {
            EXPECT_EQ(text(summarize_port(p, true).delimiter2), "7 ms ");
        }
    }
    // Old style: a timer, one character (the value's second byte), off.
    PortSettings old;
    // Kind 1 shows the value as a timer, so 30 renders as "30 ms".
    old.sn_delim_kind = 1;
    old.sn_delim_value = 30;
    EXPECT_EQ(text(summarize_port(old, false).delimiter1), "30 ms");
    old.sn_delim_kind = 2;
    // Kind 2 takes the single character from the value's second byte, so 0x0D00 renders as 0x0d.
    old.sn_delim_value = 0x0D00;
    EXPECT_EQ(text(summarize_port(old, false).delimiter1), "0x0d");
    // Kind 4 turns the delimiter off, whatever value is left in sn_delim_value.
    old.sn_delim_kind = 4;
    EXPECT_EQ(text(summarize_port(old, false).delimiter1), "Disabled");
    // Each label names the direction its line shows.
    EXPECT_STREQ(delimiter_labels(true).first, "Packet delimiter(Serial to Network):  ");
    EXPECT_STREQ(delimiter_labels(false).second, "Keep serial buffer:");
}

TEST(PortSummary, LinkLinesOfEachModeAndFamily) {
    PortSettings server;
    // Without the second flag, the server line is built from virtual_com, link_port and the
    // filter_ip/link_ip pair.
    server.link_mode = 1;
    server.virtual_com = 1;
    server.link_port = 4001;
    server.filter_ip = 1;
    server.link_ip = *parse_ipv4("198.18.0.5");
    EXPECT_EQ(links(summarize_port(server, false)),
              (std::vector<std::string>{"TCP server mode / Virtual COM: Enabled", "Local port: 4001",
                                        "Special IP address: 198.18.0.5"}));

    // With the flag set, the server reads its extension bytes: the local port at bytes 0 and 1 and
    // the connection limit at byte 7, in an 11-byte extension; virtual_com is left unset and
    // renders as Disabled.
    PortSettings lu_server;
    lu_server.link_mode = 1;
    lu_server.ext_len = 11;
    put16(lu_server.ext, 4010);
    lu_server.ext[7] = 3;
    EXPECT_EQ(links(summarize_port(lu_server, true)),
              (std::vector<std::string>{"TCP server mode / Virtual COM: Disabled", "Local port: 4010",
                                        "Max connections: 3"}));

    // The client extension is 13 bytes: the destination IP at 0 to 3, its port at 4 and 5, the
    // second-connection switch at 6, then a second IP at 7 to 10 and port at 11 and 12.
    PortSettings lu_client;
    lu_client.link_mode = 2;
    lu_client.ext_len = 13;
    put_ip(lu_client.ext, "198.18.0.1");
    put16(lu_client.ext + 4, 6001);
    lu_client.ext[6] = 1;
    put_ip(lu_client.ext + 7, "198.18.0.2");
    put16(lu_client.ext + 11, 6002);
    EXPECT_EQ(links(summarize_port(lu_client, true)),
              (std::vector<std::string>{"TCP client mode / Second connection: Enabled",
                                        "Destination IP address: 198.18.0.1", "Destination port: 6001",
                                        "Second: IP 198.18.0.2, Port 6002"}));

    PortSettings lu_udp;
    lu_udp.link_mode = 3;
    // The local port takes 2 bytes, followed by 11-byte groups; each group holds an enable byte, a
    // port and a from/to IP range, so two groups make 24.
    lu_udp.ext_len = 2 + 11 * 2;
    put16(lu_udp.ext, 4001);
    lu_udp.ext[2] = 1;
    put16(lu_udp.ext + 3, 5000);
    put_ip(lu_udp.ext + 5, "198.18.0.10");
    put_ip(lu_udp.ext + 9, "198.18.0.20");
    EXPECT_EQ(links(summarize_port(lu_udp, true)),
              (std::vector<std::string>{"UDP mode", "Local port: 4001", "Group 1: Enabled",
                                        "Port: 5000, IP: 198.18.0.10 ~ 198.18.0.20"}));

    // Mode 4 uses a 26-byte extension with the Lan 1 range IPs at bytes 2 and 6, then the
    // destination port at 10 and the local port at 12.
    PortSettings two_lan;
    two_lan.link_mode = 4;
    two_lan.ext_len = 26;
    put_ip(two_lan.ext + 2, "10.0.0.1");
    put_ip(two_lan.ext + 6, "10.0.0.9");
    put16(two_lan.ext + 10, 5001);
    put16(two_lan.ext + 12, 4001);
    const auto lines = links(summarize_port(two_lan, false));
    ASSERT_EQ(lines.size(), 3u);
    // The Lan 1 line holds a line break followed by a fixed indent, and it must match exactly.
    EXPECT_EQ(lines[1], "Lan 1: IP address from 10.0.0.1 to 10.0.0.9,\n             Destination Port  5001,  Local Port 4001");
}

} // namespace
} // namespace nw
