// The link settings a virtual COM mapping writes into a device port: link mode, TCP port (and the
// workstation's address for a TCP client) and the virtual COM flag, in the short form and in the
// Lu family's extended layout, where a change of mode also resets the mode's other fields.
#include "vcom/vcom_apply.h"

#include "common/fixed_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace nw {
namespace {

VcomDevice one_port(int mode, int tcp_port, int state) {
    VcomDevice d;
    put_bounded_text(d.ip_text, sizeof d.ip_text, "198.18.9.10");
    d.resize_ports(1);
    d.map_com[0] = 5;
    d.mode[0] = mode;
    d.tcp_port[0] = tcp_port;
    d.state[0] = state;
    return d;
}

std::vector<std::uint8_t> ext_of(const PortSettings& s, std::size_t n) {
    return {s.ext, s.ext + n};
}

TEST(VcomLinkSettings, ShortForm) {
    const Ipv4 pc = make_ipv4(198, 18, 0, 1);
    PortSettings s{};
    s.link_mode = 3;
    s.link_ip = make_ipv4(10, 0, 0, 9);
    make_vcom_link_settings(one_port(1, 4660, kVcomPortEnabled), 1, pc, false, s);
    EXPECT_EQ(s.link_mode, 1);
    EXPECT_EQ(s.link_port, 4660);
    EXPECT_EQ(s.link_ip, make_ipv4(10, 0, 0, 9)); // a TCP server keeps its filter address
    EXPECT_EQ(s.virtual_com, 1);

    make_vcom_link_settings(one_port(0, 4700, kVcomPortDisabled), 1, pc, false, s);
    EXPECT_EQ(s.link_mode, 2);
    EXPECT_EQ(s.link_port, 4700);
    EXPECT_EQ(s.link_ip, pc);
    EXPECT_EQ(s.virtual_com, 2); // disabled: the virtual COM mode goes off
    EXPECT_EQ(s.ext_len, 0u);
}

TEST(VcomLinkSettings, LuExtendedLayout) {
    const Ipv4 pc = make_ipv4(198, 18, 0, 1);
    struct Case {
        const char* name;
        std::uint8_t read_mode;
        int mode;
        std::vector<std::uint8_t> ext; // what the port held
        std::uint32_t ext_len;
        std::vector<std::uint8_t> want;
    };
    const std::vector<std::uint8_t> held = {0xA0, 0x0F, 1, 10, 0, 0, 9, 4, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    const Case cases[] = {
        // Staying a TCP server: only the port changes, filter and connection count stay.
        {"server stays", 1, 1, held, 11, {0x34, 0x12, 1, 10, 0, 0, 9, 4, 0, 0, 0, 0, 0, 0, 0}},
        // Becoming a TCP server: no filter, one connection.
        {"to server", 3, 1, held, 26, {0x34, 0x12, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        // Becoming a TCP client of the workstation: no second destination.
        {"to client", 1, 0, held, 11, {198, 18, 0, 1, 0x5C, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Staying a TCP client: the second destination stays.
        {"client stays", 2, 0, held, 13, {198, 18, 0, 1, 0x5C, 0x12, 9, 4, 0, 0, 0, 0xEE, 0xEE, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortSettings s{};
        s.link_mode = c.read_mode;
        std::copy(c.ext.begin(), c.ext.end(), s.ext);
        s.ext[200] = 0x77; // beyond the layout: cleared
        s.ext_len = c.ext_len;
        make_vcom_link_settings(one_port(c.mode, c.mode == 1 ? 4660 : 4700, kVcomPortEnabled), 1, pc, true,
                                s);
        EXPECT_EQ(s.link_mode, c.mode == 1 ? 1 : 2);
        EXPECT_EQ(s.ext_len, c.mode == 1 ? 11u : 13u);
        EXPECT_EQ(ext_of(s, c.want.size()), c.want);
        EXPECT_EQ(s.ext[200], 0);
        EXPECT_EQ(s.virtual_com, 1);
    }
}

TEST(VcomApply, APortWithoutMappingNeedsNoDevice) {
    VcomDevice d = one_port(1, 4660, kVcomPortEnabled);
    d.map_com[0] = 0;
    VcomApplySettings settings; // nothing to reach: a connection would fail with -1
    EXPECT_EQ(apply_port(d, 1, settings), 1);
    EXPECT_EQ(apply_port(d, 2, settings), 1); // no such port either
}

TEST(VcomApply, DisablingSwitchesEveryPortOffAndMarksTheDeviceApplied) {
    VcomDevice d = one_port(1, 4660, kVcomPortEnabled);
    d.resize_ports(3);
    d.state = {kVcomPortEnabled, kVcomPortNotSelected, kVcomPortEnabled};
    d.map_com = {0, 0, 0}; // nothing is sent for ports without a mapping
    std::vector<int> visited;
    VcomApplyEvents events;
    events.applying = [&](const VcomDevice&, int port) { visited.push_back(port); };
    std::atomic<bool> stop{false};
    run_vcom_apply({&d}, true, VcomApplySettings{}, events, stop);
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(d.state, (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_EQ(d.applied, 1);

    // Stopped before a device starts: it is left as it was.
    VcomDevice untouched = one_port(1, 4660, kVcomPortEnabled);
    stop = true;
    run_vcom_apply({&untouched}, true, VcomApplySettings{}, events, stop);
    EXPECT_EQ(untouched.applied, 0);
    EXPECT_EQ(untouched.state[0], kVcomPortEnabled);
}

} // namespace
} // namespace nw
