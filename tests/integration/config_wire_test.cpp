// The configuration protocol's records as they travel, against the simulator (fleet
// tests/integration/config-wire-fleet.json): link data whose bytes hold FF F0 (nothing is escaped),
// and devices that send every record of a reply in a TCP segment of its own.
#include "testnet_env.h"

#include "config/config_exchanges.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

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

// Reply waits far longer than the simulator's 100 ms between records, and a whole read far longer
// than a reply of many records takes: only a fault, never the machine's speed, decides.
ConfigContext context(ChannelTimings t = {}) {
    t.quick_connect_ms = 2000;
    t.connect_attempt_ms = 5000;
    t.greeting_wait_ms = 500;
    t.reply_wait_ms = 3000;
    t.read_total_ms = 60000;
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

// ---------------------------------------------------------------- one record per segment

class ConfigSegments : public ConfigWireTest {};

// The same device's answers with its replies whole: the fault switched off for the reference.
template <typename Read>
auto whole_and_segmented(const std::string& ip, const Read& read) {
    const std::string mac = device_at(ip).value("mac", "");
    EXPECT_EQ(sim_control("fault " + mac + " record_segments off"), "ok");
    auto whole = read();
    EXPECT_EQ(sim_control("fault " + mac + " record_segments on"), "ok");
    auto segmented = read();
    return std::make_pair(whole, segmented);
}

TEST_F(ConfigSegments, EveryExchangeTakesARecordPerSegmentReply) {
    const ConfigContext ctx = context();
    struct Case {
        const char* ip;
        int port;
        bool lu;
    };
    for (const Case& c : {Case{"198.18.9.20", 1, true}, Case{"198.18.9.21", 1, false}, Case{"198.18.9.21", 2, false}}) {
        SCOPED_TRACE(std::string(c.ip) + " port " + std::to_string(c.port));
        const DeviceRecord device = record_at(c.ip);

        // Port read: 15 records for the Lu family, then the delimiter blocks.
        const auto [whole, segmented] = whole_and_segmented(c.ip, [&] { return get_port_settings(device, c.port, ctx); });
        ASSERT_TRUE(whole);
        ASSERT_TRUE(segmented) << "a reply in many segments is the same reply";
        EXPECT_EQ(set_bytes(*segmented), set_bytes(*whole));
        if (c.lu) {
            EXPECT_EQ(segmented->new_delimiter, 1) << "the delimiter blocks came in segments of their own";
        }

        // Port set: every echo in its own segment.
        PortSettings wanted = *segmented;
        wanted.baud = wanted.baud == 57600 ? 38400 : 57600;
        std::strcpy(wanted.alias, "segs");
        ExchangeReport report;
        PortSettings reported;
        ASSERT_TRUE(set_port_settings(device, c.port, &wanted, ctx, &report, &reported));
        EXPECT_TRUE(unconfirmed_fields(wanted, reported, report.seen, false, c.lu).empty());
        const auto after = get_port_settings(device, c.port, ctx);
        ASSERT_TRUE(after);
        EXPECT_EQ(set_bytes(*after), set_bytes(wanted));

        // Link mode and virtual COM alone.
        PortSettings link = *after;
        link.virtual_com = link.virtual_com == 1 ? 2 : 1;
        ExchangeReport link_report;
        const auto link_reported = set_link_and_virtual_com(device, c.port, link, ctx, &link_report);
        ASSERT_TRUE(link_reported);
        EXPECT_TRUE(mask_complete(link_report.seen, kExpectedLinkMask));
        EXPECT_EQ(link_reported->virtual_com, link.virtual_com);
    }

    for (const char* ip : {"198.18.9.20", "198.18.9.21"}) {
        SCOPED_TRACE(ip);
        const DeviceRecord device = record_at(ip);
        const auto texts = get_snmp_texts(device, ctx);
        ASSERT_TRUE(texts);
        EXPECT_EQ(std::string(texts->snmp_name), device_at(ip).value("snmp_name", ""));
        DeviceInfo wanted{};
        std::strcpy(wanted.snmp_name, "seg-name");
        std::strcpy(wanted.snmp_location, "seg-location");
        std::strcpy(wanted.snmp_contact, "seg-contact");
        ASSERT_TRUE(set_snmp_texts(device, wanted, false, ctx));

        // Device information: 7 records.
        auto info = get_device_info(device, ctx);
        ASSERT_TRUE(info);
        EXPECT_EQ(format_ipv4(info->ip), ip);
        EXPECT_STREQ(info->snmp_contact, "seg-contact");
        ASSERT_TRUE(set_snmp_texts(device, *info, true, ctx)) << "texts and network values, each echoed apart";

        EXPECT_EQ(login_status(device, device.password, ctx), kStatusAccepted);
        EXPECT_EQ(login_status(device, "not-the-password", ctx), kStatusRefused);
    }

    PortSettings stored{};
    ASSERT_TRUE(get_stored_link_data(record_at("198.18.9.20"), LINK_QUERY_TCP_SERVER, stored, ctx));
    EXPECT_EQ(stored.link_mode, LINK_TCP_SERVER);
}

TEST_F(ConfigSegments, TheWholeReadIsBoundedInTime) {
    // 15 records 100 ms apart cannot all come within 300 ms, however fast the machine is.
    ConfigContext ctx = context();
    ctx.timings.read_total_ms = 300;
    ExchangeReport report;
    EXPECT_FALSE(get_port_settings(record_at("198.18.9.20"), 1, ctx, &report));
    EXPECT_TRUE(report.sent);
    EXPECT_FALSE(mask_complete(report.seen, report.expected));
}

TEST_F(ConfigSegments, TheWholeReadIsBoundedInBytes) {
    // A peer that greets, then sends bytes without end (bounded here): the read stops at its budget.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::thread peer([&] {
        const int s = ::accept(listener, nullptr, nullptr);
        if (s < 0) return;
        std::uint8_t request[64];
        (void)::recv(s, request, sizeof request, 0);
        std::uint8_t junk[512];
        std::memset(junk, 'x', sizeof junk);
        for (int i = 0; i < 4096; ++i) // 2 MiB at most
            if (::send(s, junk, sizeof junk, MSG_NOSIGNAL) <= 0) break;
        ::close(s);
    });

    ChannelTimings t = context().timings;
    t.greeting_wait_ms = 10;
    t.read_total_bytes = 8192;
    RequestReply link(t);
    ASSERT_TRUE(link.connect(a.sin_addr.s_addr, ntohs(a.sin_port), RequestReply::Connect::quick));
    std::uint8_t request[30];
    ASSERT_TRUE(link.send(request, build_login("", request, sizeof request)));
    std::size_t seen = 0;
    const auto end = link.collect([&](std::uint8_t*, std::size_t n) {
        seen += n - link.carried_in_block();
        return false;
    });
    EXPECT_EQ(end, RequestReply::ReadEnd::limit);
    EXPECT_GE(seen, t.read_total_bytes);
    EXPECT_LT(seen, t.read_total_bytes + 2 * kReceiveBlock);
    link.close();
    peer.join();
    ::close(listener);
}

} // namespace
} // namespace nw::testing
