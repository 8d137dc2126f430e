// The configuration protocol's records as they travel, against the simulator (fleet
// tests/integration/config-wire-fleet.json): link data whose bytes hold FF F0 (nothing is escaped).
#include "testnet_env.h"

#include "config/config_exchanges.h"


#include <gtest/gtest.h>

#include <cstring>

namespace nw::testing {
namespace {

nlohmann::json device_at(const std::string& ip) {
    for (const auto& d : fleet_devices())
        if (d.at("ip") == ip) return d;
    ADD_FAILURE() << "no device at " << ip << " in the fleet";
    return {};
}

DeviceRecord record_at(const std::string& ip) {
    const auto d = device_at(ip);
    DeviceRecord r;
    std::strncpy(r.model, d.value("model", "").c_str(), sizeof r.model - 1);
    r.ip = *parse_ipv4(ip);
    r.protocol_level = static_cast<std::uint8_t>(d.value("protocol_level", 0));
    r.serial_ports = d.value("serial_ports", 1u);
    std::strncpy(r.password, d.value("password", "").c_str(), sizeof r.password - 1);
    return r;
}

// Waits that only a fault, never the machine's speed, runs out.
ConfigContext context(ChannelTimings t = {}) {
    t.quick_connect_ms = 2000;
    t.connect_attempt_ms = 5000;
    t.greeting_wait_ms = 500;
    t.reply_wait_ms = 3000;
    ConfigContext c;
    c.timings = t;
    c.catalog = ModelCatalog(NODEWEAVE_SOURCE_DIR "/data/Portlyn.ini");
    return c;
}

// Two settings are the same when they build the same set request and agree on what a set does
// not carry.
std::string set_bytes(const PortSettings& s) {
    std::uint8_t buffer[kMaxRequest];
    const std::size_t n = build_set_port("", 1, s, true, true, buffer, sizeof buffer);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X ", buffer[i]);
        out += two;
    }
    return out + " caps " + std::to_string(s.type_caps) + " word " + std::to_string(s.extra_word) + " ext_len " +
           std::to_string(s.ext_len) + " new " + std::to_string(s.new_delimiter);
}

std::string link_data_on_device(const std::string& ip, int port) {
    const std::string mac = device_at(ip).value("mac", "");
    const auto state = nlohmann::json::parse(sim_control("port " + mac + " " + std::to_string(port)), nullptr, false);
    if (!state.is_object() || !state.contains("link_data")) return "no state: " + state.dump();
    return state["link_data"].dump();
}

class ConfigWireTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
    }
};

// ---------------------------------------------------------------- FF F0 inside link data

class ConfigLinkBytes : public ConfigWireTest {};

TEST_F(ConfigLinkBytes, ValuesThatTravelAsTheRecordEndAreReadAsValues) {
    const ConfigContext ctx = context();
    const auto server = get_port_settings(record_at("198.18.9.10"), 1, ctx);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->link_mode, LINK_TCP_SERVER);
    EXPECT_EQ(server->ext_len, 0u);
    EXPECT_EQ(server->link_port, 61695);
    EXPECT_EQ(server->filter_ip, 1);
    EXPECT_EQ(format_ipv4(server->link_ip), "198.18.255.240");

    const auto udp = get_port_settings(record_at("198.18.9.10"), 3, ctx);
    ASSERT_TRUE(udp);
    EXPECT_EQ(udp->link_port, 65535);
    EXPECT_EQ(udp->udp_local_port, 61695);

    const auto lu = get_port_settings(record_at("198.18.9.11"), 1, ctx);
    ASSERT_TRUE(lu);
    EXPECT_EQ(lu->ext_len, 11u);
    // Local port, filter, filter address, then the connection limit 0x00F0FF00 whose FF F0 stands
    // where the short form's end would.
    const std::uint8_t ext[11] = {0xFF, 0xF0, 1, 198, 18, 255, 240, 0x00, 0xFF, 0xF0, 0x00};
    EXPECT_EQ(std::memcmp(lu->ext, ext, sizeof ext), 0);

    PortSettings stored{};
    ASSERT_TRUE(get_stored_link_data(record_at("198.18.9.11"), LINK_QUERY_TCP_SERVER, stored, ctx));
    EXPECT_EQ(std::memcmp(stored.ext, ext, sizeof ext), 0);
}

TEST_F(ConfigLinkBytes, SetThenGetAndChangingTheBaudRateKeepTheLinkData) {
    struct Case {
        const char* ip;
        int port;
    };
    const ConfigContext ctx = context();
    for (const Case& c : {Case{"198.18.9.10", 1}, Case{"198.18.9.10", 2}, Case{"198.18.9.10", 3},
                          Case{"198.18.9.11", 1}, Case{"198.18.9.12", 1}, Case{"198.18.9.12", 2}}) {
        SCOPED_TRACE(std::string(c.ip) + " port " + std::to_string(c.port));
        const DeviceRecord device = record_at(c.ip);
        const std::string held = link_data_on_device(c.ip, c.port);

        // Read, change only the baud rate, write back: the device keeps its link data.
        const auto before = get_port_settings(device, c.port, ctx);
        ASSERT_TRUE(before);
        PortSettings wanted = *before;
        wanted.baud = before->baud == 38400 ? 57600 : 38400;
        ExchangeReport report;
        ASSERT_TRUE(set_port_settings(device, c.port, &wanted, ctx, &report))
            << "the device confirms the link data it took";
        EXPECT_EQ(link_data_on_device(c.ip, c.port), held);
        const auto after = get_port_settings(device, c.port, ctx);
        ASSERT_TRUE(after);
        EXPECT_EQ(set_bytes(*after), set_bytes(wanted));

        // Set the link data anew (the same awkward values), and it reads back as set.
        PortSettings again = *after;
        again.virtual_com = again.virtual_com == 1 ? 2 : 1;
        ASSERT_TRUE(set_port_settings(device, c.port, &again, ctx));
        const auto last = get_port_settings(device, c.port, ctx);
        ASSERT_TRUE(last);
        EXPECT_EQ(set_bytes(*last), set_bytes(again));
        EXPECT_EQ(link_data_on_device(c.ip, c.port), held);
    }
}

} // namespace
} // namespace nw::testing
