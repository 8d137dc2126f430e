// The COM port sheet without its widgets: the value <-> control mapping of each template, taking the
// controls back, the edit filters, the link mode pages' checks, the advanced delimiter dialog, and
// the sheet's own rules (apply to all ports, the local port check, the page's OK) over a fake device.
#include "commands/advanced_delimiter.h"
#include "commands/link_pages.h"
#include "commands/port_page.h"
#include "commands/port_sheet.h"
#include "common/fixed_text.h"
#include "scripted_operator.h"

#include <gtest/gtest.h>

#include <map>

namespace nw {
namespace {

// Baseline that every case starts from. Delimiter kind 4 leaves the serial-to-network group off.
// Link mode 1 uses local port 4001, keep buffer is 2 and virtual COM is 2, so each case changes
// only the field it checks.
PortSettings base() {
    PortSettings s;
    s.type = 1;
    s.baud = 9600;
    s.data_bits = 8;
    s.stop_bits = 1;
    s.parity = 1;
    s.flow_control = 1;
    s.keep_serial_buffer = 2;
    s.sn_delim_kind = 4;
    s.link_mode = 1;
    s.link_port = 4001;
    s.virtual_com = 2;
    return s;
}

using Choice = DelimiterGroupControls::Choice;

// Each case changes one field of base(), builds controls with show_serial for one page template
// and checks what they show. An empty optional means no selection, because that template has no
// entry for the reported value. A stored 9 stands for 5 data bits and 10 for 6.
TEST(PortPageMapping, ValuesShowTheirControlOrNone) {
    struct Case {
        const char* what;
        PageTemplate page;
        void (*set)(PortSettings&);
        void (*check)(const SerialControls&);
    } cases[] = {
        {"5 bits stands for 9", PageTemplate::large, [](PortSettings& s) { s.data_bits = 9; },
         [](const SerialControls& c) { EXPECT_EQ(c.data_bits, std::uint8_t{9}); }},
        {"6 bits stands for 10", PageTemplate::large, [](PortSettings& s) { s.data_bits = 10; },
         [](const SerialControls& c) { EXPECT_EQ(c.data_bits, std::uint8_t{10}); }},
        {"a reported 5 selects nothing", PageTemplate::large, [](PortSettings& s) { s.data_bits = 5; },
         [](const SerialControls& c) { EXPECT_FALSE(c.data_bits); }},
        {"the medium page has no 5 bits", PageTemplate::medium, [](PortSettings& s) { s.data_bits = 9; },
         [](const SerialControls& c) { EXPECT_FALSE(c.data_bits); }},
        {"the hidden 576000 is a choice", PageTemplate::large, [](PortSettings& s) { s.baud = 576000; },
         [](const SerialControls& c) { EXPECT_EQ(c.baud, 576000u); }},
        {"300 is not offered on the medium page", PageTemplate::medium, [](PortSettings& s) { s.baud = 300; },
         [](const SerialControls& c) { EXPECT_FALSE(c.baud); }},
        {"type 4 selects nothing and no hardware flow", PageTemplate::other, [](PortSettings& s) { s.type = 4; },
         [](const SerialControls& c) {
             // Type 4 is not among the offered interfaces, so nothing is selected and hardware
             // flow stays unavailable.
             EXPECT_FALSE(c.type);
             EXPECT_FALSE(c.hardware_flow_enabled);
         }},
        {"RS485 leaves hardware flow off", PageTemplate::other, [](PortSettings& s) { s.type = 2; },
         [](const SerialControls& c) {
             // Type 2 is selected, but hardware flow is not offered for it.
             EXPECT_EQ(c.type, std::uint8_t{2});
             EXPECT_FALSE(c.hardware_flow_enabled);
         }},
        {"parity 6 selects nothing", PageTemplate::other, [](PortSettings& s) { s.parity = 6; },
         [](const SerialControls& c) { EXPECT_FALSE(c.parity); }},
        {"one delimiter character from the high byte", PageTemplate::other,
         [](PortSettings& s) {
             // Kind 2 is a single character kept in the high byte, so 0x0D00 shows as 0x0d.
             s.sn_delim_kind = 2;
             s.sn_delim_value = 0x0D00;
         },
         [](const SerialControls& c) {
             EXPECT_EQ(c.groups[0].choice, Choice::characters);
             EXPECT_EQ(c.groups[0].characters, "0x0d");
         }},
        {"two delimiter characters", PageTemplate::other,
         [](PortSettings& s) {
             // Kind 3 holds two characters, high byte first, so 0x0D0A shows as 0x0d0a.
             s.sn_delim_kind = 3;
             s.sn_delim_value = 0x0D0A;
         },
         [](const SerialControls& c) { EXPECT_EQ(c.groups[0].characters, "0x0d0a"); }},
        {"kind 4: the group is off, its timer still shown", PageTemplate::large,
         [](PortSettings& s) {
             // On the large template group 0 is serial to network and group 1 network to serial.
             // Kind 4 clears the first group's Enable and disables it, yet the stored 250 still
             // fills its timer edit.
             s.sn_delim_kind = 4;
             s.sn_delim_value = 250;
             s.ns_delim_kind = 1;
             s.ns_delim_value = 40;
         },
         [](const SerialControls& c) {
             EXPECT_FALSE(c.groups[0].enable);
             EXPECT_FALSE(c.groups[0].enabled);
             EXPECT_EQ(c.groups[0].timer, "250");
             EXPECT_TRUE(c.groups[1].enable);
             EXPECT_EQ(c.groups[1].choice, Choice::timer);
             EXPECT_EQ(c.groups[1].timer, "40");
         }},
        {"new-style delimiters: old controls off, advanced on", PageTemplate::other,
         [](PortSettings& s) { s.new_delimiter = 1; },
         [](const SerialControls& c) {
             // With new_delimiter set, the old groups are disabled and only the advanced delimiter
             // control is enabled.
             EXPECT_FALSE(c.groups[0].enabled);
             EXPECT_TRUE(c.advanced_enabled);
         }},
        {"alias and LAN port on the medium page", PageTemplate::medium,
         [](PortSettings& s) {
             put_bounded_text(s.alias, sizeof s.alias, "scale1");
             s.lan_port = 2;
         },
         [](const SerialControls& c) {
             // The LAN port number appears as text in the Ethernet edit.
             EXPECT_EQ(c.alias, "scale1");
             EXPECT_EQ(c.ethernet, "2");
         }},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags any failure with the case text, and each case gets a fresh base(), so
        // no change leaks into the next case.
        SCOPED_TRACE(c.what);
        PortSettings s = base();
        c.set(s);
        c.check(show_serial(s, page_layout(c.page)));
    }
}

// The reverse direction. show_serial fills controls from prepared settings, the case edits them,
// and take_serial writes them back into the same object. Any field the template does not take
// therefore keeps its prepared value.
TEST(PortPageMapping, TakingTheControlsBack) {
    struct Case {
        const char* what;
        PageTemplate page;
        void (*edit)(SerialControls&);
        void (*check)(const PortSettings&);
    } cases[] = {
        {"5 bits writes 9", PageTemplate::large, [](SerialControls& c) { c.data_bits = 9; },
         [](const PortSettings& s) { EXPECT_EQ(s.data_bits, 9); }},
        {"nothing chosen keeps the value", PageTemplate::large, [](SerialControls& c) { c.baud.reset(); },
         [](const PortSettings& s) { EXPECT_EQ(s.baud, 9600u); }},
        {"a Lu timer below 10 becomes 10", PageTemplate::large,
         [](SerialControls& c) {
             // A chosen timer of 5 on the large template rises to the floor of 10 and is stored
             // with kind 1.
             c.groups[0] = {true, Choice::timer, "5", "", true};
         },
         [](const PortSettings& s) {
             EXPECT_EQ(s.sn_delim_kind, 1);
             EXPECT_EQ(s.sn_delim_value, 10);
         }},
        {"other types take a timer of 0", PageTemplate::other,
         [](SerialControls& c) {
             // Other templates accept 0, which is stored unchanged as a kind 1 timer.
             c.groups[0] = {true, Choice::timer, "0", "", true};
         },
         [](const PortSettings& s) {
             EXPECT_EQ(s.sn_delim_kind, 1);
             EXPECT_EQ(s.sn_delim_value, 0);
         }},
        {"a timer above 30000 becomes 30000", PageTemplate::other,
         [](SerialControls& c) {
             // 70000 exceeds the ceiling and is clamped to 30000 rather than refused.
             c.groups[0] = {true, Choice::timer, "70000", "", true};
         },
         [](const PortSettings& s) { EXPECT_EQ(s.sn_delim_value, 30000); }},
        {"two characters", PageTemplate::other,
         [](SerialControls& c) {
             // 0x0d0a parses as two characters, giving kind 3 and value 0x0D0A.
             c.groups[0] = {true, Choice::characters, "", "0x0d0a", true};
         },
         [](const PortSettings& s) {
             EXPECT_EQ(s.sn_delim_kind, 3);
             EXPECT_EQ(s.sn_delim_value, 0x0D0A);
         }},
        {"one character in the high byte", PageTemplate::other,
         [](SerialControls& c) {
             // A single character goes to the high byte with kind 2, so 0x0d is stored as 0x0D00.
             c.groups[0] = {true, Choice::characters, "", "0x0d", true};
         },
         [](const PortSettings& s) {
             EXPECT_EQ(s.sn_delim_kind, 2);
             EXPECT_EQ(s.sn_delim_value, 0x0D00);
         }},
        {"the Lu right group is network to serial; Enable cleared is kind 4", PageTemplate::large,
         [](SerialControls& c) {
             // The first group with both flags cleared writes kind 4. The second group feeds the
             // ns_ fields, where 0x03 becomes 0x0300 with kind 2.
             c.groups[0] = {false, Choice::timer, "100", "", false};
             c.groups[1] = {true, Choice::characters, "", "0x03", true};
         },
         [](const PortSettings& s) {
             EXPECT_EQ(s.sn_delim_kind, 4);
             EXPECT_EQ(s.ns_delim_kind, 2);
             EXPECT_EQ(s.ns_delim_value, 0x0300);
         }},
        {"alias cut to six", PageTemplate::other, [](SerialControls& c) { c.alias = "abcdefgh"; },
         [](const PortSettings& s) { EXPECT_EQ(bounded_text(s.alias, sizeof s.alias), "abcdef"); }},
        {"keep serial buffer unchosen is disabled", PageTemplate::other,
         [](SerialControls& c) { c.keep_serial_buffer.reset(); },
         [](const PortSettings& s) { EXPECT_EQ(s.keep_serial_buffer, 2); }},
        {"the Lu page has no alias or keep buffer: both stay", PageTemplate::large,
         [](SerialControls& c) {
             // The large template has no alias or keep-buffer control. The emptied alias and the
             // unchosen buffer are ignored, and the prepared "kept" and 1 remain.
             c.alias.clear();
             c.keep_serial_buffer.reset();
         },
         [](const PortSettings& s) {
             EXPECT_EQ(bounded_text(s.alias, sizeof s.alias), "kept");
             EXPECT_EQ(s.keep_serial_buffer, 1);
         }},
        {"Ethernet above 2 is 2", PageTemplate::medium, [](SerialControls& c) { c.ethernet = "5"; },
         [](const PortSettings& s) { EXPECT_EQ(s.lan_port, 2); }},
        {"Ethernet 0 is 1", PageTemplate::medium, [](SerialControls& c) { c.ethernet = "0"; },
         [](const PortSettings& s) { EXPECT_EQ(s.lan_port, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PortSettings s = base();
        // Kind 1 makes the first group start enabled, so the edits in each case can change it;
        // alias and keep buffer get values the checks can tell apart from defaults.
        s.sn_delim_kind = 1;
        put_bounded_text(s.alias, sizeof s.alias, "kept");
        s.keep_serial_buffer = 1;
        SerialControls controls = show_serial(s, page_layout(c.page));
        c.edit(controls);
        // Runs take_serial on s inside a lambda and passes the result, so each check stays a plain
        // function of the settings.
        c.check([&] {
            take_serial(controls, page_layout(c.page), s);
            return s;
        }());
    }
    // A page without "Enable" cannot switch a delimiter back on: kind 4 stays whatever is chosen.
    PortSettings off = base();
    // base() has kind 4, so the medium page shows the group disabled. Choosing the timer
    // afterwards cannot bring it back because this page has no Enable box.
    SerialControls controls = show_serial(off, page_layout(PageTemplate::medium));
    EXPECT_FALSE(controls.groups[0].enabled);
    controls.groups[0].choice = Choice::timer;
    take_serial(controls, page_layout(PageTemplate::medium), off);
    EXPECT_EQ(off.sn_delim_kind, 4);
}

// choose_port_type behaves like picking an interface. Type 2 disables hardware flow and turns flow
// control 3 into 1, and type 1 enables hardware flow again.
TEST(PortPageMapping, InterfaceTypeDecidesHardwareFlow) {
    PortSettings s = base();
    s.flow_control = 3;
    SerialControls c = show_serial(s, page_layout(PageTemplate::other));
    EXPECT_TRUE(c.hardware_flow_enabled);
    choose_port_type(c, 2);
    EXPECT_FALSE(c.hardware_flow_enabled);
    EXPECT_EQ(c.flow_control, std::uint8_t{1});
    choose_port_type(c, 1);
    EXPECT_TRUE(c.hardware_flow_enabled);
}

// Each filter returns the text the control keeps. Timers are clamped into min..30000, with empty
// text becoming the minimum. Character text is reshaped toward a 0x prefix and at most four hex
// digits, keeping an upper-case X. The alias keeps at most six bytes.
TEST(PortPageFilters, EditsKeepTheirForm) {
    const struct {
        std::string in;
        int min;
        std::string out;
    } timers[] = {{"40000", 0, "30000"}, {"5", 10, "10"}, {"", 0, "0"}, {"250", 10, "250"}, {"", 10, "10"}};
    for (const auto& t : timers) EXPECT_EQ(filter_timer_text(t.in, t.min), t.out) << t.in;
    const std::pair<std::string, std::string> chars[] = {
        {"d", "0"}, {"0d", "0x"}, {"0x0g", "0x00"}, {"0X0D0A99", "0X0D0A"}, {"", ""}, {"1y2", "0x2"}};
    for (const auto& [in, out] : chars) EXPECT_EQ(filter_characters_text(in), out) << in;
    EXPECT_EQ(filter_alias_text("abcdefgh"), "abcdef");
    EXPECT_EQ(filter_alias_text("ab\xc3\xa9\xc3\xa9"), "ab\xc3\xa9\xc3\xa9"); // six bytes, two letters whole
    EXPECT_EQ(filter_alias_text("abcde\xc3\xa9"), "abcde"); // the letter would be cut: left out
}

// Each take_ function returns an empty optional on success, or a problem naming the message and
// the field to focus. copy is shared, so later checks see what earlier successful calls wrote.
TEST(LinkPages, ChecksAndWhatTheyWrite) {
    PortSettings copy;
    // TCP client destinations outside 1..223.
    for (const char* ip : {"0.1.2.3", "224.0.0.1"}) {
        TcpClientControls c{ip, "5000", false, "", "", false};
        const auto p = take_tcp_client(c, copy, false);
        ASSERT_TRUE(p) << ip;
        EXPECT_EQ(p->text.format, link_text::first_octet);
        EXPECT_EQ(p->field, LinkField::destination);
    }
    // UDP short form: local port 0 passes, destination port 0 does not.
    EXPECT_FALSE(take_udp({"0", "198.18.0.9", "5000"}, copy));
    EXPECT_EQ(copy.link_mode, link_mode::udp);
    EXPECT_EQ(copy.udp_local_port, 0);
    const auto zero_port = take_udp({"4001", "198.18.0.9", "0"}, copy);
    ASSERT_TRUE(zero_port);
    EXPECT_EQ(zero_port->text.format, link_text::port_from_1);
    // An all-zero destination is refused with its own message.
    EXPECT_EQ(take_udp({"4001", "0.0.0.0", "5"}, copy)->text.format, link_text::zero_address);
    // TCP server with the filter off: the address is neither checked nor taken.
    copy.link_ip = make_ipv4(198, 18, 0, 5);
    EXPECT_FALSE(take_tcp_server({"4001", false, "0.0.0.0", true, 0}, copy, false));
    EXPECT_EQ(copy.filter_ip, 0);
    EXPECT_EQ(copy.link_ip, make_ipv4(198, 18, 0, 5));
    EXPECT_EQ(copy.virtual_com, 1);
    // Local port 0 is refused with the port_from_1 message.
    EXPECT_EQ(take_tcp_server({"0", false, "", false, 0}, copy, false)->text.format, link_text::port_from_1);
    // The extended server: connection limit "3" stores 3; the address is kept with the filter off.
    PortSettings lu;
    // The extended server layout is 11 bytes. It holds a u16 local port at 0, a byte at 2, an IPv4
    // address at 3 and a u32 connection limit at 7. The control's 2 is stored as 3, and the
    // address is kept even with the filter off.
    EXPECT_FALSE(take_tcp_server({"4010", false, "198.18.0.7", false, 2}, lu, true));
    EXPECT_EQ(lu.ext_len, 11u);
    EXPECT_EQ(ext_u16(lu, 0), 4010);
    EXPECT_EQ(lu.ext[2], 0);
    EXPECT_EQ(ext_ip(lu, 3), make_ipv4(198, 18, 0, 7));
    EXPECT_EQ(ext_u32(lu, 7), 3u);
    EXPECT_EQ(lu.virtual_com, 2);
    // The extended client's second destination is checked only when enabled, stored in any case.
    EXPECT_FALSE(take_tcp_client({"198.18.0.1", "6001", false, "0.0.0.0", "0", true}, lu, true));
    EXPECT_EQ(lu.ext_len, 13u);
    // Once the second destination is enabled, the same port 0 is refused, with focus on that
    // destination's port.
    const auto second = take_tcp_client({"198.18.0.1", "6001", true, "198.18.0.2", "0", true}, lu, true);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->field, LinkField::destination2_port);
    // A refused input writes nothing.
    PortSettings untouched = base();
    // Port 70000 is refused before anything is written, so link_mode and virtual_com keep base()'s
    // 1 and 2.
    EXPECT_TRUE(take_tcp_client({"198.18.0.1", "70000", false, "", "", true}, untouched, false));
    EXPECT_EQ(untouched.link_mode, 1);
    EXPECT_EQ(untouched.virtual_com, 2);
}

// Builds extended UDP settings sized by ext_layout::udp_size for the group count. Group 1 sits at
// offset 2: an enabled byte, a u16 port at 3, and from and to addresses at 5 and 9. Later groups
// follow every 11 bytes.
PortSettings lu_udp(int groups) {
    PortSettings s;
    s.link_mode = link_mode::udp;
    s.ext_len = static_cast<std::uint32_t>(ext_layout::udp_size(groups));
    set_ext_u16(s, 0, 4001);
    s.ext[2] = 1;
    set_ext_u16(s, 3, 5000);
    set_ext_ip(s, 5, make_ipv4(198, 18, 0, 10));
    set_ext_ip(s, 9, make_ipv4(198, 18, 0, 20));
    return s;
}

// The page shows one group at a time. Group 3 (index 2) therefore starts at offset 2 + 22, with
// its port at +1 and its to address at +7.
TEST(LinkPages, TarvikUdpGroups) {
    PortSettings copy = lu_udp(4);
    UdpTarvikControls c = show_udp_tarvik(copy, 4);
    EXPECT_EQ(c.local_port, "4001");
    EXPECT_TRUE(c.group.enabled);
    EXPECT_EQ(c.group.port, "5000");
    EXPECT_EQ(c.group.from, "198.18.0.10");
    // Group 1 cannot be disabled.
    const auto refused = udp_tarvik_enable(c, false);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text.format, link_text::first_group);
    EXPECT_TRUE(c.group.enabled);
    // Group 3 with its range the wrong way round: refused on leaving it and on OK.
    EXPECT_FALSE(udp_tarvik_choose(c, 2));
    EXPECT_EQ(c.shown, 2);
    EXPECT_FALSE(c.group.enabled);
    EXPECT_FALSE(udp_tarvik_enable(c, true));
    c.group = {true, "6000", "10.0.0.20", "10.0.0.10"};
    // Leaving the bad group is refused, and the list keeps group 3 shown.
    const auto leaving = udp_tarvik_choose(c, 0);
    ASSERT_TRUE(leaving);
    EXPECT_EQ(leaving->text.format, link_text::to_below_from);
    EXPECT_EQ(c.shown, 2); // the list stays
    const auto ok = take_udp_tarvik(c, copy);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text.format, link_text::to_below_from);
    c.group.to = "10.0.1.30";
    EXPECT_EQ(take_udp_tarvik(c, copy)->text.format, link_text::same_prefix);
    c.group.to = "10.0.0.30";
    c.local_port = "4100";
    // OK writes the new local port and group 3, while group 1 keeps its stored port.
    EXPECT_FALSE(take_udp_tarvik(c, copy));
    EXPECT_EQ(ext_u16(copy, 0), 4100);
    EXPECT_EQ(copy.ext[2 + 22], 1);                         // group 3 enabled
    EXPECT_EQ(ext_u16(copy, 2 + 22 + 1), 6000);
    EXPECT_EQ(ext_ip(copy, 2 + 22 + 7), make_ipv4(10, 0, 0, 30));
    EXPECT_EQ(ext_u16(copy, 3), 5000); // group 1 as it was
}

// The two-LAN UDP page shows nothing unless the copy is in mode 4. On OK each LAN's range must not
// run backwards, and each port is checked on its low 16 bits.
TEST(LinkPages, TwoLanUdp) {
    PortSettings copy;
    EXPECT_EQ(show_udp_two_lan(copy).lan[0].from, ""); // empty unless the copy is in mode 4
    UdpTwoLanControls c;
    c.lan[0] = {"198.18.1.1", "198.18.1.9", "5000", "4001"};
    c.lan[1] = {"198.18.2.9", "198.18.2.1", "5000", "4002"};
    EXPECT_EQ(take_udp_two_lan(c, copy)->text.format, link_text::to_below_from);
    c.lan[1] = {"198.18.2.1", "198.18.2.9", "65536", "4002"}; // low 16 bits are 0
    EXPECT_EQ(take_udp_two_lan(c, copy)->field, LinkField::lan2_port);
    c.lan[1].destination_port = "5001";
    EXPECT_FALSE(take_udp_two_lan(c, copy));
    // After success the area starts with u16 2, LAN 2's first address is at 14 and its last port
    // field at 24.
    EXPECT_EQ(ext_u16(copy, 0), 2);
    EXPECT_EQ(ext_ip(copy, 14), make_ipv4(198, 18, 2, 1));
    EXPECT_EQ(ext_u16(copy, 24), 4002);
    copy.link_mode = 4;
    // With the copy in mode 4, the stored values show again.
    EXPECT_EQ(show_udp_two_lan(copy).lan[1].destination_port, "5001");
}

// Capability depends on model and AP text. In these cases Brannoc needs "ver" immediately followed
// by at least 1.42, in either letter case, so "ver 1.4" fails. Dravnel's Version 2.0 passes,
// Velmar-2 passes with empty text, and Brenmoor and NS-2104 fail.
TEST(LinkPages, TwoLanCapableModels) {
    const struct {
        const char* model;
        const char* ap;
        bool capable;
    } cases[] = {
        {"Brannoc", "TerminalSrv ver1.42", true},  {"Brannoc", "TerminalSrv VER1.5", true},
        {"Brannoc", "TerminalSrv ver1.41", false}, {"Dravnel", "Version 2.0", true},
        {"Brenmoor", "no version", false},         {"NS-2104", "ver9.99", false},
        {"Velmar-2", "", true},                     {"Brannoc", "ver 1.4", false},
    };
    for (const auto& c : cases) EXPECT_EQ(two_lan_udp_capable(c.model, c.ap), c.capable) << c.model << " " << c.ap;
}

// The sn_flags value 0x7 ticks all three rules. Bit 0x2 is characters and 0x4 is max bytes, as the
// checks below show. Manual is chosen, so the timer edit is enabled, and the two characters show
// as 0x0d0a. The network-to-serial rule starts empty.
TEST(AdvancedDelimiter, OpeningAndOk) {
    PortSettings s;
    s.new_delimiter = 1;
    s.sn_flags = 0x7;
    s.sn_timer = 50;
    s.sn_len = 2;
    s.sn_char1 = 0x0D;
    s.sn_char2 = 0x0A;
    s.sn_max_bytes = 512;
    AdvancedDelimiterControls c = show_advanced_delimiters(s);
    const DelimiterRuleControls& sn = c.serial_to_network;
    EXPECT_TRUE(sn.timer && sn.characters && sn.max_bytes);
    EXPECT_TRUE(sn.manual && !sn.automatic && sn.timer_edit_enabled);
    EXPECT_EQ(sn.characters_text, "0x0d0a");
    EXPECT_FALSE(c.network_to_serial.timer || c.network_to_serial.timer_edit_enabled);
    // OK without changes: the same values, the flags with 0x80.
    PortSettings out = s;
    // OK writes the values back and sets 0x80 in both flag words, including the empty
    // network-to-serial rule.
    EXPECT_FALSE(take_advanced_delimiters(c, out));
    EXPECT_EQ(out.sn_flags, 0x87);
    EXPECT_EQ(out.sn_timer, 50);
    EXPECT_EQ(out.sn_len, 2);
    EXPECT_EQ(out.sn_char2, 0x0A);
    EXPECT_EQ(out.sn_max_bytes, 512);
    EXPECT_EQ(out.ns_flags, 0x80);

    // Without the 0x prefix, or with no digits after it, the characters flag stays clear and
    // length and characters are zero. 0X0D is accepted as one character.
    const struct {
        const char* chars;
        std::uint16_t flag;
        std::uint8_t len, c1, c2;
    } texts[] = {{"0d", 0, 0, 0, 0}, {"0x0d0a", 2, 2, 0x0D, 0x0A}, {"0X0D", 2, 1, 0x0D, 0}, {"0x", 0, 0, 0, 0}};
    for (const auto& t : texts) {
        c.network_to_serial.characters = true;
        c.network_to_serial.characters_text = t.chars;
        EXPECT_FALSE(take_advanced_delimiters(c, out));
        EXPECT_EQ(out.ns_flags & 0x2, t.flag) << t.chars;
        EXPECT_EQ(out.ns_len, t.len) << t.chars;
        EXPECT_EQ(out.ns_char1, t.c1) << t.chars;
        EXPECT_EQ(out.ns_char2, t.c2) << t.chars;
    }
    // "Max. Bytes" with 0 sets no rule.
    c.network_to_serial.max_bytes = true;
    // A maximum of 0 leaves bit 0x4 clear even though the box is ticked.
    c.network_to_serial.max_text = "0";
    EXPECT_FALSE(take_advanced_delimiters(c, out));
    EXPECT_EQ(out.ns_flags & 0x4, 0);
    // Automatic timer: bit 15.
    advanced_delimiter_click(c.serial_to_network, true, DelimiterClick::automatic);
    EXPECT_FALSE(c.serial_to_network.timer_edit_enabled);
    c.serial_to_network.timer_text = "200";
    EXPECT_FALSE(take_advanced_delimiters(c, out));
    EXPECT_EQ(out.sn_timer, 0x80C8);
    // 40000 ms: the range message, nothing changes.
    c.network_to_serial.timer_text = "40000";
    // A refused OK leaves out unchanged. serial_to_network false means the message concerns the
    // network-to-serial rule.
    const PortSettings before = out;
    const auto p = take_advanced_delimiters(c, out);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->text.render(), "Enter an integer between 0 and 30000.");
    EXPECT_FALSE(p->serial_to_network);
    EXPECT_EQ(out.sn_timer, before.sn_timer);
    c.network_to_serial.timer_text = "1";
    // The network timer is made valid first so the max-bytes check is reached. Its limit is 1452,
    // so 1453 is refused.
    c.serial_to_network.max_text = "1453";
    EXPECT_EQ(take_advanced_delimiters(c, out)->text.render(), "Enter an integer between 0 and 1452.");
}

// A device for the sheet: the ports' settings, read as often as asked.
struct FakeDevice {
    std::map<int, PortSettings> ports;
    // Port numbers in the order the sheet requested them, one entry per requested port, so tests
    // can count reads.
    std::vector<int> reads;
    // Fills settings only for ports present in the map. Removing a port from the map is how these
    // tests make a read fail.
    PortReader reader() {
        return [this](std::vector<PortRead>& rs, bool) {
            for (PortRead& r : rs) {
                reads.push_back(r.port);
                const auto it = ports.find(r.port);
                if (it != ports.end()) r.settings = it->second;
            }
        };
    }
};

// Setup for the Lu5620 special configuration on the large template, with the given port count on
// both sheet and device.
PortSheetSetup lu_setup(int ports) {
    PortSheetSetup s;
    s.model = "Lu5620";
    s.config_type = "Lu_Special";
    s.page_template = PageTemplate::large;
    s.port_count = ports;
    s.device_serial_ports = static_cast<std::uint32_t>(ports);
    return s;
}

// Link mode 1 with the 11-byte extended server layout: the given local port at 0 and connection
// limit 1 at 7.
PortSettings lu_server(std::uint16_t local) {
    PortSettings s = base();
    s.link_mode = 1;
    s.ext_len = 11;
    set_ext_u16(s, 0, local);
    set_ext_u32(s, 7, 1);
    return s;
}

// Apply to all copies the sender's link part to every page and shifts the local port by page
// distance, wrapping within 1..65535. Sender page 2 with port 1 gives page 1 65535 and page 0
// 65534, and 65535 on page 0 gives 1 and 2 after it.
TEST(PortSheetRules, ApplyToAllMovesTheLocalPortByThePortNumber) {
    const struct {
        int sender;   // page index
        int local;
        std::vector<int> expected; // local ports of COM1..COM3 afterwards
    } cases[] = {
        {0, 4001, {4001, 4002, 4003}},
        {0, 65535, {65535, 1, 2}},   // wraps past 65535
        {2, 1, {65534, 65535, 1}},   // and below 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        FakeDevice device;
        for (int p = 1; p <= 3; ++p) device.ports[p] = lu_server(static_cast<std::uint16_t>(7000 + p));
        testing::ScriptedOperator op;
        // Only the sender is shown, yet apply_to_all leaves every page with current settings and a
        // matching copies[0].
        PortSheet sheet(lu_setup(3), op, device.reader());
        sheet.show_page(c.sender);
        PageControls& controls = *sheet.page(c.sender).controls;
        ASSERT_TRUE(controls.link.server);
        controls.link.server->local_port = std::to_string(c.local);
        controls.link.server->virtual_com = true;
        EXPECT_FALSE(sheet.apply_to_all(c.sender, SheetPart::link));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(sheet.page(i).current) << i;
            EXPECT_EQ(ext_local_port(*sheet.page(i).current), c.expected[static_cast<std::size_t>(i)]) << "COM" << i + 1;
            EXPECT_EQ(ext_local_port(sheet.page(i).copies[0]), c.expected[static_cast<std::size_t>(i)]);
            // The sender's ticked virtual COM box reaches every page as 1.
            EXPECT_EQ(sheet.page(i).current->virtual_com, 1);
        }
        // A successful apply shows the operator nothing.
        EXPECT_TRUE(op.texts().empty());
    }
}

// Applying the serial part copies baud and data bits, keeps the receiving page's local port 4002
// and refreshes that page's controls. Both pages are shown, so the receiver has controls.
TEST(PortSheetRules, ApplyToAllSerialPartLeavesTheLinkAlone) {
    FakeDevice device;
    device.ports[1] = lu_server(4001);
    device.ports[2] = lu_server(4002);
    testing::ScriptedOperator op;
    PortSheet sheet(lu_setup(2), op, device.reader());
    sheet.show_page(1);
    sheet.show_page(0);
    sheet.page(0).controls->serial.baud = 115200;
    sheet.page(0).controls->serial.data_bits = 9;
    EXPECT_FALSE(sheet.apply_to_all(0, SheetPart::serial));
    EXPECT_EQ(sheet.page(1).current->baud, 115200u);
    EXPECT_EQ(sheet.page(1).current->data_bits, 9);
    EXPECT_EQ(ext_local_port(*sheet.page(1).current), 4002);
    // The receiving page shows what it got.
    EXPECT_EQ(sheet.page(1).controls->serial.baud, 115200u);
}

// port_in_use returns the 1-based COM number holding a local port of the given kind, or 0, and
// tells the operator. A page never shown is read from the device, while a shown page answers from
// its live controls.
TEST(PortSheetRules, LocalPortCheckNamesThePortThatHasIt) {
    FakeDevice device;
    PortSettings shortform = base();
    for (int p = 1; p <= 3; ++p) {
        device.ports[p] = shortform;
        device.ports[p].link_port = static_cast<std::uint16_t>(4000 + p);
    }
    // COM3 in mode 3 has UDP local port 5003, so it matches only a UDP query.
    device.ports[3].link_mode = 3;
    device.ports[3].udp_local_port = 5003;
    testing::ScriptedOperator op;
    PortSheetSetup setup = lu_setup(3);
    setup.page_template = PageTemplate::other;
    setup.config_type = "Normal";
    PortSheet sheet(setup, op, device.reader());
    sheet.show_page(0);
    // COM2 was never shown: its settings are read to answer.
    EXPECT_EQ(sheet.port_in_use(0, LocalPortKind::tcp_server, 4002), 2);
    EXPECT_EQ(op.texts().back(), "The local port has been set to COM2!");
    EXPECT_EQ(sheet.port_in_use(0, LocalPortKind::tcp_server, 5003), 0); // COM3's is a UDP port
    EXPECT_EQ(sheet.port_in_use(0, LocalPortKind::udp, 5003), 3);
    // A shown page answers with what its controls hold now.
    sheet.show_page(1);
    // Editing COM2's control to 4100 counts at once: 4002 is free and 4100 belongs to COM2.
    sheet.page(1).controls->link.server->local_port = "4100";
    EXPECT_EQ(sheet.port_in_use(0, LocalPortKind::tcp_server, 4002), 0);
    EXPECT_EQ(sheet.port_in_use(0, LocalPortKind::tcp_server, 4100), 2);
}

// accept takes each shown page by the mode chosen on it, and a refusal leaves that page's current
// settings unchanged.
TEST(PortSheetRules, TakeSettingsFollowsTheChosenMode) {
    FakeDevice device;
    device.ports[1] = base(); // TCP server, local port 4001
    testing::ScriptedOperator op;
    PortSheetSetup setup = lu_setup(1);
    setup.page_template = PageTemplate::other;
    PortSheet sheet(setup, op, device.reader());
    sheet.show_page(0);
    // TCP client chosen: a page that refuses keeps the sheet open and writes nothing.
    sheet.choose_mode(0, 2);
    ASSERT_TRUE(sheet.page(0).controls->link.client);
    const auto refused = sheet.accept();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->problem.text.format, link_text::first_octet);
    EXPECT_FALSE(sheet.page(0).valid);
    EXPECT_EQ(sheet.page(0).current->link_mode, 1);
    // With valid client controls, accept writes mode 2 with the address and port, virtual COM 1
    // and UDP local port 0.
    sheet.page(0).controls->link.client = TcpClientControls{"198.18.0.1", "5001", false, "", "", true};
    EXPECT_FALSE(sheet.accept());
    const PortSettings& s = *sheet.page(0).current;
    EXPECT_EQ(s.link_mode, 2);
    EXPECT_EQ(s.link_ip, make_ipv4(198, 18, 0, 1));
    EXPECT_EQ(s.link_port, 5001);
    EXPECT_EQ(s.virtual_com, 1);
    EXPECT_EQ(s.udp_local_port, 0);
    // Back to UDP on a page created from a zero copy: 0.0.0.0 is refused.
    sheet.choose_mode(0, 3);
    EXPECT_EQ(sheet.accept()->problem.text.format, link_text::zero_address);
}

// On the medium template the mode pages open as dialogs, so the page has no server controls, and
// accept passes while the mode is unchanged.
TEST(PortSheetRules, ZemaModeChosenWithoutItsOptionsIsRefused) {
    FakeDevice device;
    device.ports[1] = base();
    device.ports[1].lan_port = 1;
    testing::ScriptedOperator op;
    PortSheetSetup setup = lu_setup(1);
    setup.page_template = PageTemplate::medium;
    PortSheet sheet(setup, op, device.reader());
    sheet.show_page(0);
    EXPECT_FALSE(sheet.page(0).controls->link.server); // the ZEMA page opens its mode pages as dialogs
    EXPECT_FALSE(sheet.accept());
    // Switching to mode 2 without accepting its option dialog is refused.
    sheet.choose_mode(0, 2);
    EXPECT_EQ(sheet.accept()->problem.text.format, link_text::first_octet);
    // "O&ption..." accepted on the client copy.
    PortSettings& copy = sheet.page(0).copies[1];
    // Filling copies[1] and then calling option_accepted for mode 2 plays the operator confirming
    // the dialog. accept then takes port 7001 from that copy, with virtual COM staying 2.
    ASSERT_FALSE(take_tcp_client({"198.18.0.3", "7001", false, "", "", false}, copy, false));
    sheet.option_accepted(0, 2, false);
    EXPECT_FALSE(sheet.accept());
    EXPECT_EQ(sheet.page(0).current->link_port, 7001);
    EXPECT_EQ(sheet.page(0).current->virtual_com, 2);
}

// refresh reads the page again. When the read fails it returns false and the controls keep the
// operator's edits.
TEST(PortSheetRules, RefreshReadsAgainAndAFailedReadChangesNothing) {
    FakeDevice device;
    device.ports[1] = base();
    testing::ScriptedOperator op;
    PortSheetSetup setup = lu_setup(2);
    setup.page_template = PageTemplate::other;
    PortSheet sheet(setup, op, device.reader());
    // Port 2 has no entry, so COM2 gets no current settings and its Apply stays disabled.
    sheet.show_page(1); // COM2 cannot be read
    EXPECT_FALSE(sheet.page(1).current);
    EXPECT_FALSE(sheet.page(1).controls->serial.apply_enabled);
    sheet.show_page(0);
    EXPECT_TRUE(sheet.page(0).controls->serial.apply_enabled);
    sheet.page(0).controls->serial.baud = 57600;
    device.ports.erase(1);
    EXPECT_FALSE(sheet.refresh(0));
    EXPECT_EQ(sheet.page(0).controls->serial.baud, 57600u);
    device.ports[1] = base();
    EXPECT_TRUE(sheet.refresh(0));
    EXPECT_EQ(sheet.page(0).controls->serial.baud, 9600u);
    // One read each when COM2 and COM1 are first shown, then one per refresh, whether it fails or
    // not.
    EXPECT_EQ(device.reads, (std::vector<int>{2, 1, 1, 1}));
}

} // namespace
} // namespace nw
