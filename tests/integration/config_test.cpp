// The configuration protocol over real sockets in the private test network, against the
// simulator's configuration side (fleet tests/integration/config-fleet.json): the channel's
// connect, send and receive behaviour, round trips of every exchange for every configuration type,
// the type probe, the injected faults, and the command-line tool.
#include "testnet_env.h"

#include "commands/login_commands.h"
#include "config/config_exchanges.h"
#include "scripted_operator.h"
#include "marker_workstation.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace nw::testing {
namespace {

// Finds the fleet entry whose "ip" matches by a linear scan. A miss is recorded as a test failure
// and returns an empty JSON value.
nlohmann::json device_at(const std::string& ip) {
    for (const auto& d : fleet_devices())
        if (d.at("ip") == ip) return d;
    ADD_FAILURE() << "no device at " << ip << " in the fleet";
    return {};
}

// The record the workstation would hold after a search.
DeviceRecord record_at(const std::string& ip) {
    // The model and password are copied with at most size - 1 bytes, so longer fleet values are
    // cut. The address must parse, since the result is dereferenced. A missing protocol_level
    // gives 0 and missing serial_ports gives 1.
    const auto d = device_at(ip);
    DeviceRecord r;
    std::strncpy(r.model, d.value("model", "").c_str(), sizeof r.model - 1);
    r.ip = *parse_ipv4(ip);
    r.protocol_level = static_cast<std::uint8_t>(d.value("protocol_level", 0));
    r.serial_ports = d.value("serial_ports", 1u);
    std::strncpy(r.password, d.value("password", "").c_str(), sizeof r.password - 1);
    return r;
}

// A listening TCP socket on a free loopback port (its address in `a`), or -1.
int loopback_listener(int backlog, sockaddr_in& a) {
    // The address starts zeroed, so the bind asks for any free port. getsockname writes the chosen
    // port back into a. If any step fails the socket is closed and -1 is returned. backlog goes
    // straight to listen.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return -1;
    a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::listen(listener, backlog) != 0) {
        ::close(listener);
        return -1;
    }
    return listener;
}

// Waits short enough that fault cases finish quickly; a device that answers never waits them out.
ChannelTimings fast_timings() {
    // Fields not set here keep ChannelTimings' defaults, including the retry timeouts.
    ChannelTimings t;
    t.quick_connect_ms = 1000;
    t.connect_attempt_ms = 2000;
    t.greeting_wait_ms = 500;
    t.reply_wait_ms = 400;
    return t;
}

// The operator argument is not used. The context carries only the timings and the catalog from the
// source tree.
ConfigContext context(Operator*, ChannelTimings timings = fast_timings()) {
    ConfigContext c;
    c.timings = timings;
    c.catalog = ModelCatalog(NODEWEAVE_SOURCE_DIR "/data/Portlyn.ini");
    return c;
}

// Field names whose values differ.
std::vector<std::string> differences(const PortSettings& a, const PortSettings& b) {
    // Only the fields named below are compared, plus alias as a C string and ext over its whole
    // array, even past ext_len. Each differing field adds its name, so an empty result means the
    // two settings agree on all of these.
    std::vector<std::string> out;
// #f turns the field name into the text recorded for a difference.
#define NW_CMP(f)                                                                                            \
    if (a.f != b.f) out.push_back(#f)
    NW_CMP(type);
    NW_CMP(type_caps);
    NW_CMP(baud);
    NW_CMP(data_bits);
    NW_CMP(stop_bits);
    NW_CMP(parity);
    NW_CMP(lan_port);
    NW_CMP(sn_delim_kind);
    NW_CMP(sn_delim_value);
    NW_CMP(ns_delim_kind);
    NW_CMP(ns_delim_value);
    NW_CMP(new_delimiter);
    NW_CMP(sn_flags);
    NW_CMP(sn_timer);
    NW_CMP(sn_len);
    NW_CMP(sn_char1);
    NW_CMP(sn_char2);
    NW_CMP(sn_max_bytes);
    NW_CMP(ns_flags);
    NW_CMP(ns_timer);
    NW_CMP(ns_len);
    NW_CMP(ns_char1);
    NW_CMP(ns_char2);
    NW_CMP(ns_max_bytes);
    NW_CMP(flow_control);
    NW_CMP(keep_serial_buffer);
    NW_CMP(virtual_com);
    NW_CMP(extra_word);
    NW_CMP(link_mode);
    NW_CMP(link_ip);
    NW_CMP(link_port);
    NW_CMP(filter_ip);
    NW_CMP(udp_local_port);
    NW_CMP(ext_len);
#undef NW_CMP
    if (std::strcmp(a.alias, b.alias) != 0) out.push_back("alias");
    if (std::memcmp(a.ext, b.ext, sizeof a.ext) != 0) out.push_back("ext");
    return out;
}

class ConfigTest : public ::testing::Test {
  protected:
    // Every test here needs the simulator's configuration side on the private test network;
    // without it they are skipped.
    void SetUp() override {
        if (!in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
    }
    testing::ScriptedOperator op;
    // What a command shows when a retrying connect made no connection.
    void show_connect_failure(const ConnectFailure& failure) {
        // connect_failure_text may give no text. Only when it does is one error message shown,
        // which is why the tests can count the messages.
        if (const auto text = connect_failure_text(failure)) op.message(*text, MessageKind::error);
    }
};

// ---------------------------------------------------------------- the channel

class ConfigChannel : public ConfigTest {};

// Nothing listens on .30, so the connection is refused at once rather than timed out. A quick
// connect shows nothing on its own, so the operator saw no message.
TEST_F(ConfigChannel, QuickConnectToAClosedPortFailsAtOnceWithoutAMessage) {
    TcpChannel channel;
    ASSERT_EQ(channel.open(), 1);
    EXPECT_EQ(channel.connect_quick(*parse_ipv4("198.18.7.30"), kConfigPortStandard), 0);
    EXPECT_EQ(channel.last_connect_error(), ECONNREFUSED) << "refused at once, not timed out";
    EXPECT_FALSE(channel.connected());
    EXPECT_TRUE(op.shown.empty());
}

// A retrying connect records the system error of its failure. Formatted through
// show_connect_failure, that gives "Connect Failed by" followed by the system's text for
// ECONNREFUSED. The channel is closed after the failed retry.
TEST_F(ConfigChannel, RetryingConnectToAClosedPortNamesTheSystemError) {
    TcpChannel channel;
    ASSERT_EQ(channel.open(), 1);
    EXPECT_EQ(channel.connect_retry(*parse_ipv4("198.18.7.30"), kConfigPortStandard), 0);
    show_connect_failure(channel.connect_failure());
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].format, "Connect Failed by %s");
    EXPECT_EQ(op.shown[0].text, "Connect Failed by " + system_error_text(ECONNREFUSED));
    EXPECT_FALSE(channel.is_open());
}

TEST_F(ConfigChannel, RetryingConnectToAPeerThatNeverAnswersGivesUpAfterEightAttempts) {
    // A listener whose accept queue is full drops further connection requests unanswered.
    sockaddr_in a{};
    // Backlog 0 and three non-blocking connections fill the accept queue. The 100 ms pause lets
    // them reach it before the channel under test tries to connect.
    const int listener = loopback_listener(0, a);
    ASSERT_GE(listener, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(f);
    }
    ::usleep(100000);

    ChannelTimings t;
    t.connect_attempt_ms = 60;
    // The wait doubles from 10 ms: 10, 20, 40, 80, 160, 320 and 640 ms come before attempts 2 to
    // 8. The next wait, 1280 ms, would pass the 800 ms limit, so the connect gives up after 8
    // attempts with ETIMEDOUT.
    t.retry_first_timeout_ms = 10; // 10, 20, ... 640 ms before attempts 2..8, then past the limit
    t.retry_last_timeout_ms = 800;
    TcpChannel channel(t);
    ASSERT_EQ(channel.open(), 1);
    // The address is already in network byte order, and the port is turned back into host order
    // for the call.
    EXPECT_EQ(channel.connect_retry(a.sin_addr.s_addr, ntohs(a.sin_port)), 0);
    EXPECT_EQ(channel.connect_attempts(), 8);
    EXPECT_EQ(channel.last_connect_error(), ETIMEDOUT);
    show_connect_failure(channel.connect_failure());
    ASSERT_EQ(op.shown.size(), 1u);
    // The message keeps its fixed "1 sec to 8 sec" wording even though these timings are far
    // shorter.
    EXPECT_EQ(op.shown[0].text, "Connect failed after retry SO_RCVTIMEO from 1 sec to 8 sec");
    for (int f : fillers)
        ::close(f);
    ::close(listener);
}

TEST_F(ConfigChannel, SendOnAChannelThatNeverConnectedSendsNothing) {
    // Each stage below, never opened, opened but not connected, and after a failed connect, sends
    // nothing. Receive and wait_readable then also give 0.
    TcpChannel never;
    const std::uint8_t byte = 0;
    EXPECT_EQ(never.send_all(&byte, 1), 0);
    ASSERT_EQ(never.open(), 1);
    EXPECT_EQ(never.send_all(&byte, 1), 0) << "opened but not connected";
    EXPECT_EQ(never.connect_quick(*parse_ipv4("198.18.7.30"), kConfigPortStandard), 0);
    EXPECT_EQ(never.send_all(&byte, 1), 0) << "connect failed";
    std::uint8_t buffer[8];
    EXPECT_EQ(never.receive(buffer, sizeof buffer), 0);
    EXPECT_EQ(never.wait_readable(10), 0);
}

TEST_F(ConfigChannel, APeerThatClosesMidExchangeEndsTheReadsAndTheChannel) {
    ExchangeReport report;
    // The device at .22 drops the connection mid-exchange. The report shows it connected and sent,
    // and saw the peer close. No quiet wait was spent, because the close itself ends the reads.
    EXPECT_FALSE(get_port_settings(record_at("198.18.7.22"), 1, context(&op), &report));
    EXPECT_TRUE(report.connected);
    EXPECT_TRUE(report.sent);
    EXPECT_TRUE(report.peer_closed);
    EXPECT_EQ(report.quiet_waits, 0) << "the close ends the reads";

    RequestReply link(fast_timings());
    ASSERT_TRUE(link.connect(*parse_ipv4("198.18.7.21"), kConfigPortStandard, RequestReply::Connect::retry));
    std::uint8_t request[64];
    const std::size_t n = build_login("", request, sizeof request);
    link.send(request, n); // may still go out before the close is seen
    // The device at .21 closes after its greeting. A callback that never asks to stop keeps
    // collect reading until the close, which it reports as closed. The channel is then closed, and
    // a later send gives 0.
    EXPECT_EQ(link.collect([](std::uint8_t*, std::size_t) { return false; }), RequestReply::ReadEnd::closed);
    EXPECT_FALSE(link.channel().is_open());
    EXPECT_EQ(link.channel().send_all(request, n), 0);
}

TEST_F(ConfigChannel, AFullReceiveIsTerminatedInsideTheReplyBuffer) {
    // A peer on loopback whose reply is longer than one receive: 1023 bytes of noise, then the
    // status record, so the record is cut after its first byte.
    sockaddr_in a{};
    const int listener = loopback_listener(1, a);
    ASSERT_GE(listener, 0);
    // The peer sends a greeting, waits for the request, and answers with 1023 filler bytes
    // followed by the status record. It then reads until the client closes, so that link.close()
    // comes before join.
    std::thread peer([listener] {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        ::send(fd, "hello\r\n", 7, MSG_NOSIGNAL);
        std::uint8_t request[64];
        if (::recv(fd, request, sizeof request, 0) > 0) {
            std::vector<std::uint8_t> reply(1023, 'x');
            for (std::uint8_t b : {0xFF, 0xFA, 0x2C, 0x64, 0x53, 0xFF, 0xF0})
                reply.push_back(b);
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::recv(fd, request, sizeof request, 0); // until the client closes
        }
        ::close(fd);
    });

    RequestReply link(fast_timings());
    ASSERT_TRUE(link.connect(a.sin_addr.s_addr, ntohs(a.sin_port), RequestReply::Connect::retry));
    std::uint8_t request[16];
    ASSERT_TRUE(link.send(request, build_login("", request, sizeof request)));
    std::vector<std::size_t> lengths;
    bool terminated = true;
    std::uint8_t status = kStatusUnknown;
    link.collect([&](std::uint8_t* block, std::size_t n) {
        lengths.push_back(n);
        // block[n] must be 0 for every block, that is, terminated one byte past the data inside
        // the reply buffer.
        terminated = terminated && block[n] == 0;
        status = parse_login_status(block, n);
        // Returning true stops the collection as soon as a login status is known.
        return status != kStatusUnknown;
    });
    link.close();
    peer.join();
    ::close(listener);
    ASSERT_FALSE(lengths.empty());
    EXPECT_LE(lengths.front(), kReceiveBlock);
    EXPECT_TRUE(terminated);
    // The record is cut across two receives, yet the status is still read as accepted. The record
    // is taken whole together with the next block.
    EXPECT_EQ(status, kStatusAccepted)
        << "the record cut by the full receive is taken whole with the next block";
}

// ---------------------------------------------------------------- round trips per type

class ConfigRoundTrip : public ConfigTest {};

// Every field a set carries, changed to another valid value.
PortSettings changed(PortSettings s, bool lu, bool zema) {
    // Each carried field gets a value that differs from the one read. baud and keep_serial_buffer
    // toggle between two values, so they differ whatever they started as.
    s.type = 3;
    s.baud = s.baud == 57600 ? 38400 : 57600;
    s.data_bits = 7;
    s.parity = 3;
    s.stop_bits = 2;
    s.flow_control = 2;
    s.keep_serial_buffer = s.keep_serial_buffer == 1 ? 2 : 1;
    s.virtual_com = 1;
    std::strcpy(s.alias, "rt-1");
    // With extended link data, two bytes are flipped instead of link_port: at offset 4 for a TCP
    // client link and at 0 otherwise. Without extended data, link_port is raised by 100, wrapping
    // within 16 bits.
    if (s.ext_len > 0) {
        const std::size_t port_at = s.link_mode == LINK_TCP_CLIENT ? 4 : 0;
        s.ext[port_at] ^= 0x55;
        s.ext[port_at + 1] ^= 0x01;
    } else {
        s.link_port = static_cast<std::uint16_t>(s.link_port + 100);
    }
    if (s.new_delimiter) {
        s.sn_flags |= 0x1;
        s.sn_timer = 77;
        if (lu) {
            // Only the parts the flags put in use come back.
            s.ns_flags = 0x4;
            s.ns_timer = 0;
            s.ns_len = s.ns_char1 = s.ns_char2 = s.ns_spare = 0;
            s.ns_max_bytes = 900;
        }
    } else {
        s.sn_delim_kind = 1;
        s.sn_delim_value = 250;
        if (lu) {
            s.ns_delim_kind = 2;
            s.ns_delim_value = 0x0D00;
        }
    }
    // Only ZEMA cases toggle lan_port between 1 and 2.
    if (zema) s.lan_port = s.lan_port == 1 ? 2 : 1;
    return s;
}

TEST_F(ConfigRoundTrip, GetChangeSetGetForEveryType) {
    struct Case {
        const char* ip;
        int port;
        bool lu, zema;
    };
    const Case cases[] = {
        {"198.18.7.10", 1, false, false}, // Normal, old-style delimiter, TCP server
        {"198.18.7.10", 3, false, false}, // Normal, UDP
        {"198.18.7.10", 4, false, false}, // Normal, new-style delimiter
        {"198.18.7.11", 2, false, true},  // ZEMA_Normal with a password
        {"198.18.7.12", 1, true, false},  // Lu_Normal, UDP with two groups (24 bytes), new style
        {"198.18.7.13", 2, true, false},  // Lu_Special, TCP client, old style both ways
    };
    // For each case the port is read, changed, set, and read again. The read must spend no quiet
    // wait. The set must have sent the type, leave no field unconfirmed, and the second read must
    // equal what was asked for. Last, the operator must have seen no message across all cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ip) + " port " + std::to_string(c.port));
        const DeviceRecord device = record_at(c.ip);
        const ConfigContext ctx = context(&op);
        ExchangeReport read;
        const auto before = get_port_settings(device, c.port, ctx, &read);
        ASSERT_TRUE(before);
        EXPECT_EQ(read.quiet_waits, 0) << "no wait is waited out when the device answers";
        if (c.lu) {
            EXPECT_GT(before->ext_len, 0u) << "the Lu family's link data is extended";
        }

        PortSettings wanted = changed(*before, c.lu, c.zema);
        ExchangeReport report;
        PortSettings reported;
        ASSERT_TRUE(set_port_settings(device, c.port, &wanted, ctx, &report, &reported));
        EXPECT_TRUE(report.seen & seen::type) << "the type was allowed and sent";
        EXPECT_TRUE(
            unconfirmed_fields(changed(*before, c.lu, c.zema), reported, report.seen, true, c.lu).empty());

        const auto after = get_port_settings(device, c.port, ctx);
        ASSERT_TRUE(after);
        EXPECT_EQ(differences(*after, wanted), std::vector<std::string>{});
    }
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(ConfigRoundTrip, LinkModeAndVirtualComAlone) {
    const DeviceRecord device = record_at("198.18.7.10");
    const ConfigContext ctx = context(&op);
    auto wanted = get_port_settings(device, 2, ctx);
    ASSERT_TRUE(wanted);
    // This exchange carries only the link mode, port, filter, link address and virtual COM. The
    // baud of 300 is set only to check that it is left out, and the read after must not show it.
    wanted->link_mode = LINK_TCP_SERVER;
    wanted->link_port = 4777;
    wanted->filter_ip = 1;
    wanted->link_ip = *parse_ipv4("198.18.0.1");
    wanted->virtual_com = 1;
    wanted->baud = 300; // not part of this exchange
    const auto reported = set_link_and_virtual_com(device, 2, *wanted, ctx);
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->link_mode, LINK_TCP_SERVER);
    EXPECT_EQ(reported->link_port, 4777);
    EXPECT_EQ(reported->virtual_com, 1);
    const auto after = get_port_settings(device, 2, ctx);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->link_mode, LINK_TCP_SERVER);
    EXPECT_EQ(after->filter_ip, 1);
    EXPECT_EQ(format_ipv4(after->link_ip), "198.18.0.1");
    EXPECT_NE(after->baud, 300u);
}

TEST_F(ConfigRoundTrip, SnmpTextsAndDeviceInformation) {
    const ConfigContext ctx = context(&op);
    // For each device, the SNMP name must match the fleet. With the flag false, only the texts are
    // written, and the contact comes back empty from the zeroed DeviceInfo. With the flag true,
    // the device information read back goes out with its changed netmask and contact. Since the
    // address is kept, the device stays reachable for the reads that follow.
    for (const char* ip : {"198.18.7.10", "198.18.7.13"}) {
        SCOPED_TRACE(ip);
        const DeviceRecord device = record_at(ip);
        const auto before = get_snmp_texts(device, ctx);
        ASSERT_TRUE(before);
        EXPECT_EQ(std::string(before->snmp_name), device_at(ip).value("snmp_name", ""));
        DeviceInfo wanted{};
        std::strcpy(wanted.snmp_name, "sixteen-chars-ok");
        std::strcpy(wanted.snmp_location, "rack 4");
        ASSERT_TRUE(set_snmp_texts(device, wanted, false, ctx));
        const auto after = get_snmp_texts(device, ctx);
        ASSERT_TRUE(after);
        EXPECT_STREQ(after->snmp_name, "sixteen-chars-ok");
        EXPECT_STREQ(after->snmp_location, "rack 4");
        EXPECT_STREQ(after->snmp_contact, "");

        auto info = get_device_info(device, ctx);
        ASSERT_TRUE(info);
        EXPECT_EQ(format_ipv4(info->ip), ip);
        EXPECT_EQ(format_ipv4(info->netmask), device_at(ip).value("netmask", "255.255.0.0"));
        // The network values go with the texts; the same address keeps the device reachable.
        info->netmask = *parse_ipv4("255.254.0.0");
        std::strcpy(info->snmp_contact, "night shift");
        ASSERT_TRUE(set_snmp_texts(device, *info, true, ctx));
        const auto again = get_device_info(device, ctx);
        ASSERT_TRUE(again);
        EXPECT_EQ(format_ipv4(again->netmask), "255.254.0.0");
        EXPECT_STREQ(again->snmp_contact, "night shift");
    }
}

TEST_F(ConfigRoundTrip, StoredLinkDataOfAnotherMode) {
    const DeviceRecord device = record_at("198.18.7.13");
    // into starts zeroed. The exchange sets link_mode and ext but not ext_len, so ext_len stays 0,
    // and the first 13 ext bytes must equal the fleet's stored client data.
    PortSettings into{};
    ASSERT_TRUE(get_stored_link_data(device, LINK_QUERY_TCP_CLIENT, into, context(&op)));
    EXPECT_EQ(into.link_mode, LINK_TCP_CLIENT);
    EXPECT_EQ(into.ext_len, 0u) << "this exchange leaves ext_len alone";
    const std::uint8_t client[13] = {198, 18, 0, 1, 0x71, 0x17, 1, 198, 18, 0, 2, 0x72, 0x17};
    EXPECT_EQ(std::memcmp(into.ext, client, sizeof client), 0);
}

TEST_F(ConfigRoundTrip, PasswordChangeAndLogin) {
    const DeviceRecord device = record_at("198.18.7.13");
    const ConfigContext ctx = context(&op);
    EXPECT_EQ(login_status(device, "dock-5620", ctx), kStatusAccepted);
    EXPECT_EQ(login_status(device, "wrong", ctx), kStatusRefused);

    // The lambda opens its own link to the Lu configuration port and sends the change request. It
    // collects until the device refuses, or answers with a known status and the full reply mask,
    // then returns the status and the mask.
    const auto change = [&](const char* old_pw, const char* new_pw) {
        RequestReply link(ctx.timings);
        EXPECT_TRUE(link.connect(device.ip, kConfigPortLu, RequestReply::Connect::retry));
        std::uint8_t request[50];
        const std::size_t n = build_change_password(old_pw, new_pw, request, sizeof request);
        EXPECT_TRUE(link.send(request, n));
        std::uint32_t mask = 0;
        std::uint8_t result = kStatusUnknown;
        link.collect([&](std::uint8_t* b, std::size_t len) {
            result = parse_password_reply(b, len, mask, new_pw);
            return result == kStatusRefused || (result != kStatusUnknown && mask == kPasswordReplyMask);
        });
        return std::make_pair(result, mask);
    };
    // The password is changed, checked by logging in with both the old and the new one, refused
    // with a wrong old password, and finally set back to "dock-5620", which the other tests of
    // this device expect.
    EXPECT_EQ(change("dock-5620", "new-pw"), std::make_pair(kStatusAccepted, kPasswordReplyMask));
    EXPECT_EQ(login_status(device, "dock-5620", ctx), kStatusRefused);
    EXPECT_EQ(login_status(device, "new-pw", ctx), kStatusAccepted);
    EXPECT_EQ(change("not-it", "other").first, kStatusRefused);
    EXPECT_EQ(change("new-pw", "dock-5620").first, kStatusAccepted);
}

// ---------------------------------------------------------------- configuration types

class ConfigTypes : public ConfigTest {};

TEST_F(ConfigTypes, ProbeAndResolve) {
    const ModelCatalog catalog(NODEWEAVE_SOURCE_DIR "/data/Portlyn.ini");
    struct Case {
        const char* ip;
        int probe_result;
        std::uint8_t level;
        const char* type;
    };
    const Case cases[] = {
        {"198.18.7.14", 1, 1, "Normal"},     // only 55952 accepts
        {"198.18.7.17", 1, 4, "Lu_Special"}, // 55950
        {"198.18.7.16", 0, 0, "Normal"},     // none accepts: the file's type
    };
    for (const Case& c : cases) {
        DeviceRecord device = record_at(c.ip);
        // The probe writes the protocol level it learns into the record. Where no port accepts,
        // the level is 0 and the type comes from the catalog file.
        EXPECT_EQ(probe_config_type(device, fast_timings()), c.probe_result) << c.ip;
        EXPECT_EQ(device.protocol_level, c.level) << c.ip;
        EXPECT_EQ(resolve_config_type(device, catalog), c.type) << c.ip;
    }

    // A Normal model that reports level 3 is a Lu_Normal device: it answers on 55960.
    const DeviceRecord lu = record_at("198.18.7.15");
    // The model is Normal in the catalog, but the device reports level 3, so it resolves to
    // Lu_Normal. Its port settings then come back with 11 bytes of extended data.
    EXPECT_EQ(resolve_config_type(lu, catalog), "Lu_Normal");
    const auto settings = get_port_settings(lu, 1, context(&op));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->ext_len, 11u);
}

// ---------------------------------------------------------------- faults

class ConfigFaults : public ConfigTest {};

TEST_F(ConfigFaults, DevicesThatNeverConfirmAreFailures) {
    PortSettings wanted;
    wanted.baud = 9600;
    struct Case {
        const char* ip;
        const char* what;
    };
    // The three devices connect and then fail in different ways. For each one, reading and setting
    // both the port settings and the SNMP texts must fail. The same report is reused across the
    // calls.
    for (const Case& c : {Case{"198.18.7.20", "no answer"}, Case{"198.18.7.21", "close after greeting"},
                          Case{"198.18.7.22", "drop mid-exchange"}}) {
        SCOPED_TRACE(c.what);
        const DeviceRecord device = record_at(c.ip);
        ExchangeReport report;
        EXPECT_FALSE(get_port_settings(device, 1, context(&op), &report));
        EXPECT_TRUE(report.connected);
        PortSettings copy = wanted;
        EXPECT_FALSE(set_port_settings(device, 1, &copy, context(&op), &report));
        EXPECT_FALSE(get_snmp_texts(device, context(&op)));
        EXPECT_FALSE(set_snmp_texts(device, DeviceInfo{}, false, context(&op)));
    }
    // Nothing listens: the connection fails and the set fails with it.
    PortSettings copy = wanted;
    ExchangeReport report;
    // Nothing listens at .30, so the connect fails and the set fails with it. Exactly one Connect
    // Failed message follows, from the single call to show_connect_failure.
    EXPECT_FALSE(set_port_settings(record_at("198.18.7.30"), 1, &copy, context(&op), &report));
    EXPECT_FALSE(report.connected);
    show_connect_failure(report.connect_failure);
    EXPECT_EQ(op.shown.size(), 1u) << "one Connect Failed message";
}

TEST_F(ConfigFaults, ARefusedPasswordEndsTheWaitAtOnce) {
    DeviceRecord device = record_at("198.18.7.11");
    std::strcpy(device.password, "wrong");
    // Default ChannelTimings keep the real waits. A wrong password still ends the exchange without
    // any quiet wait, because the refusal is itself an answer.
    const ConfigContext ctx = context(&op, ChannelTimings{}); // the real two-second waits
    ExchangeReport report;
    EXPECT_FALSE(get_port_settings(device, 1, ctx, &report));
    EXPECT_EQ(report.quiet_waits, 0);
    EXPECT_EQ(report.status, kStatusRefused);
    // The settings still go out (the device refuses them too); its answer ends the wait.
    PortSettings wanted{};
    EXPECT_FALSE(set_port_settings(device, 1, &wanted, ctx, &report));
    EXPECT_TRUE(report.refused());
    EXPECT_TRUE(report.sent);
    EXPECT_EQ(report.quiet_waits, 0);
}

TEST_F(ConfigFaults, RepliesSplitAcrossSegmentsAreStillTaken) {
    // The device at .23 sends its replies split across segments. The read still collects the
    // new-style delimiter data, including ns_max_bytes 512. The stored data for the current server
    // mode must match the first ext_len bytes of the port's own extended data. A full change, set
    // and read back must then match as well.
    const DeviceRecord device = record_at("198.18.7.23");
    const ConfigContext ctx = context(&op);
    const auto before = get_port_settings(device, 1, ctx);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->new_delimiter, 1) << "the delimiter replies arrive in pieces too";
    EXPECT_EQ(before->ns_max_bytes, 512);
    // The stored data of the current mode, gathered from pieces, is the port's own link data.
    ASSERT_EQ(before->link_mode, LINK_TCP_SERVER);
    PortSettings stored{};
    ASSERT_TRUE(get_stored_link_data(device, LINK_QUERY_TCP_SERVER, stored, ctx));
    EXPECT_EQ(stored.link_mode, LINK_TCP_SERVER);
    EXPECT_EQ(std::memcmp(stored.ext, before->ext, before->ext_len), 0);
    PortSettings wanted = changed(*before, true, false);
    ASSERT_TRUE(set_port_settings(device, 1, &wanted, ctx));
    const auto after = get_port_settings(device, 1, ctx);
    ASSERT_TRUE(after);
    EXPECT_EQ(differences(*after, wanted), std::vector<std::string>{});
}

TEST_F(ConfigFaults, APasswordChangeCutOffAfterTheAcceptedLoginLogsTheDeviceOut) {
    // The device accepts the old password, then closes before it echoes the new one: whether the
    // change took is unknown, so the device must be logged in again, and the operator is told
    // that the password could not be changed.
    DeviceRecord device = record_at("198.18.7.22");
    // The device starts logged in. The scripted answer gives the login password as the old one and
    // "newpw" as the new one.
    device.logged_in = 1;
    PasswordAnswer answer;
    answer.old_is_login_password = true;
    answer.new_password = "newpw";
    op.password.answers = {answer};
    testing::MarkerWorkstation workstation;
    CommandContext c(op, workstation);
    c.forms = op.forms;
    c.exchange.timings = fast_timings();
    std::string removed;
    // Every marker the command turns off is appended to removed, so the whole sequence of removed
    // markers can be compared at once.
    workstation.on_marker = [&](DeviceRecord&, std::string_view marker, bool on) {
        if (!on) removed += marker;
    };
    change_password({{&device}, &device}, c);
    EXPECT_FALSE(device.logged_in);
    EXPECT_EQ(removed, "+ ");
    ASSERT_FALSE(op.texts().empty());
    EXPECT_EQ(op.texts().back(), OperatorText(security_text::password_not_changed, device_text_args(device)).render());
}

TEST_F(ConfigFaults, SlowRepliesAreWaitedFor) {
    // Default timings: the device at .25 answers slowly but still within the real waits, so the
    // read succeeds.
    EXPECT_TRUE(get_port_settings(record_at("198.18.7.25"), 1, context(&op, ChannelTimings{})));
}

TEST_F(ConfigFaults, EchoesThatDifferFromWhatWasSet) {
    const DeviceRecord device = record_at("198.18.7.24");
    const ConfigContext ctx = context(&op);
    DeviceInfo texts{};
    std::strcpy(texts.snmp_contact, "ops");
    // The device at .24 echoes other values, so a set of SNMP texts fails, since those texts must
    // come back as sent.
    EXPECT_FALSE(set_snmp_texts(device, texts, false, ctx)) << "SNMP texts must come back as sent";

    auto wanted = get_port_settings(device, 1, ctx);
    ASSERT_TRUE(wanted);
    wanted->baud = 4800;
    const PortSettings asked = *wanted;
    ExchangeReport report;
    PortSettings reported;
    // Every echo came, so the set itself succeeds; the differing values are there to report.
    EXPECT_TRUE(set_port_settings(device, 1, &*wanted, ctx, &report, &reported));
    // asked keeps the request before the set. The fields seen in the echo that differ from it
    // include "baud".
    const auto fields = unconfirmed_fields(asked, reported, report.seen, false, false);
    EXPECT_NE(std::find(fields.begin(), fields.end(), "baud"), fields.end());
}

// ---------------------------------------------------------------- command line

class ConfigCli : public ConfigTest {
  protected:
    ProcessResult run(std::vector<std::string> args, const char* password = nullptr) {
        // The variable is set or removed on every call, so a password from an earlier run never
        // reaches a run that gives none. Unlike the COM port tests, no --catalog is passed.
        if (password)
            ::setenv("NODEWEAVE_PASSWORD", password, 1);
        else
            ::unsetenv("NODEWEAVE_PASSWORD");
        args.insert(args.begin(), cli_path());
        args.push_back("--wait");
        args.push_back("2");
        ProcessResult r = run_process(args);
        ::unsetenv("NODEWEAVE_PASSWORD");
        return r;
    }
};

TEST_F(ConfigCli, PortGetJsonSetFromFileAndGetAgain) {
    const ProcessResult got =
        run({"port", "get", "--device", "198.18.7.11", "--port", "1", "--json"}, "zema4000");
    ASSERT_EQ(got.exit_code, 0) << got.err;
    auto settings = nlohmann::json::parse(got.out);
    EXPECT_EQ(settings.at("lan_port"), 1);
    EXPECT_EQ(settings.at("ext"), "");
    settings["baud"] = 115200;
    settings["alias"] = "cli";
    // The file name carries the process id, so runs in parallel do not share it. The file is
    // removed once the set with an unknown key has run.
    const std::string path = "/tmp/nw-port-" + std::to_string(::getpid()) + ".json";
    std::ofstream(path) << settings.dump();
    const ProcessResult set =
        run({"port", "set", "--device", "198.18.7.11", "--port", "1", "--from", path}, "zema4000");
    EXPECT_EQ(set.exit_code, 0) << set.err;
    const ProcessResult again =
        run({"port", "get", "--device", "198.18.7.11", "--port", "1", "--json"}, "zema4000");
    ASSERT_EQ(again.exit_code, 0) << again.err;
    // Exported settings written back unchanged except for baud and alias must read back as the
    // same JSON.
    EXPECT_EQ(nlohmann::json::parse(again.out), settings);

    // A key the settings do not have changes nothing and is a usage error.
    std::ofstream(path) << R"({"baud": 300, "speed": 1})";
    EXPECT_EQ(
        run({"port", "set", "--device", "198.18.7.11", "--port", "1", "--from", path}, "zema4000").exit_code,
        2);
    std::remove(path.c_str());

    const ProcessResult lu = run({"port", "get", "--device", "198.18.7.12", "--port", "1", "--json"});
    ASSERT_EQ(lu.exit_code, 0) << lu.err;
    // ext is hex at two characters per byte, so the 24 bytes of the Lu device's extended data give
    // 48 characters.
    EXPECT_EQ(nlohmann::json::parse(lu.out).at("ext").get<std::string>().size(), 2u * 24)
        << "ext_len bytes in hex";
}

TEST_F(ConfigCli, ExitCodes) {
    struct Case {
        std::vector<std::string> args;
        const char* password;
        int exit_code;
        const char* err_has;
    };
    // In these cases, exit 0 is success. Exit 1 means the device refused or did not confirm, and
    // exit 2 is a usage error such as a bad argument, a too-long text or an unreadable file. Exit
    // 3 means nothing answered. An empty err_has matches any error output.
    const Case cases[] = {
        {{"login", "--device", "198.18.7.13"}, "dock-5620", 0, ""},
        {{"login", "--device", "198.18.7.13"},
         "nope",
         1,
         "Could not login to the device (Lu5620-X,  IP:198.18.7.13)!"},
        {{"login", "--device", "198.18.7.30"}, nullptr, 1, "does not support login process"},
        {{"port", "get", "--device", "198.18.7.11", "--port", "1"}, "nope", 1, "refused the password"},
        {{"port", "get", "--device", "198.18.7.10", "--port", "5"}, nullptr, 2, "has 4 serial ports"},
        {{"port", "get", "--device", "198.18.9.99", "--port", "1"}, nullptr, 3, "no device answered"},
        {{"snmp", "set", "--device", "198.18.7.10", "--name", "seventeen-chars!!"},
         nullptr,
         2,
         "The characters of SNMP name is too long!"},
        {{"snmp", "set", "--device", "198.18.7.24", "--contact", "x"},
         nullptr,
         1,
         "Can not successfully set SNMP properties to the device(NS-2104, 198.18.7.24)!"},
        {{"info", "--device", "198.18.7.10"},
         "a-password-of-twenty",
         2,
         "The characters of password is too long!"},
        {{"type", "--device", "not-an-address"}, nullptr, 2, "--device"},
        {{"type", "--device", "198.18.7.10"}, "a-password-of-twenty", 0, ""}, // type logs in nowhere
        // Connected, then not a word: not reachable, whatever the command.
        {{"port", "get", "--device", "198.18.7.20", "--port", "1"}, nullptr, 3, "did not answer"},
        {{"snmp", "get", "--device", "198.18.7.20"}, nullptr, 3, ""},
        {{"info", "--device", "198.18.7.20"}, nullptr, 3, ""},
        {{"login", "--device", "198.18.7.20"}, "any", 3, ""},
        {{"port", "set", "--device", "198.18.7.10", "--port", "1", "--from", "/tmp"}, nullptr, 2, "cannot read /tmp"},
        // A model capability file that is not there or not a file is a usage error, not "Normal".
        {{"type", "--device", "198.18.7.12", "--catalog", "/nonexistent/Portlyn.ini"},
         nullptr,
         2,
         "--catalog: model capability file \"/nonexistent/Portlyn.ini\": no such file"},
        {{"type", "--device", "198.18.7.12", "--catalog", "/tmp"}, nullptr, 2, "\"/tmp\": not a regular file"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = run(c.args, c.password);
        // Every case has at least three arguments, so args[2] is the device option's value in each
        // failure message.
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0] << " " << c.args[2] << ": " << r.err;
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    }

    // Standard input: empty where a password was promised; two passwords for a device that
    // takes no connection.
    const struct {
        const char* command;
        int exit_code;
        const char* err_has;
    } piped[] = {
        {"\"$0\" login --device 198.18.7.13 --password-stdin --wait 2 < /dev/null", 2, "no password on standard input"},
        {"printf 'a\\nb\\n' | \"$0\" password --device 198.18.7.30 --wait 2", 3, "Connect Failed by"},
        // Takes the connection and never answers.
        {"printf 'a\\nb\\n' | \"$0\" password --device 198.18.7.20 --wait 2", 3, "can not change the password"},
    };
    for (const auto& c : piped) {
        // The command runs through /bin/sh -c with the tool's path as $0, so the test can use
        // pipes and redirection on standard input.
        const ProcessResult r = run_process({"/bin/sh", "-c", c.command, cli_path()});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.command << ": " << r.err;
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    }
}

TEST_F(ConfigCli, TypeSnmpAndInfo) {
    const ProcessResult type = run({"type", "--device", "198.18.7.14", "--json"});
    ASSERT_EQ(type.exit_code, 0) << type.err;
    const auto t = nlohmann::json::parse(type.out);
    EXPECT_EQ(t.at("probed"), true);
    EXPECT_EQ(t.at("config_type"), "Normal");
    // Without --json, the type command prints the type and its TCP port on one line.
    EXPECT_EQ(run({"type", "--device", "198.18.7.12"}).out, "Lu_Normal (TCP port 55960)\n");

    EXPECT_EQ(run({"snmp", "set", "--device", "198.18.7.13", "--location", "dock 2"}, "dock-5620").exit_code,
              0);
    const ProcessResult snmp = run({"snmp", "get", "--device", "198.18.7.13", "--json"}, "dock-5620");
    ASSERT_EQ(snmp.exit_code, 0) << snmp.err;
    EXPECT_EQ(nlohmann::json::parse(snmp.out).at("snmp_location"), "dock 2");

    const ProcessResult info = run({"info", "--device", "198.18.7.10", "--json"});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    const auto i = nlohmann::json::parse(info.out);
    EXPECT_EQ(i.at("model"), "NS-2104");
    EXPECT_EQ(i.at("ip"), "198.18.7.10");
    EXPECT_EQ(i.at("ports"), 4);
    // Besides the model, address and port count, the info output must contain each network and
    // SNMP key.
    for (const char* key : {"netmask", "gateway", "snmp_name", "snmp_location", "snmp_contact"})
        EXPECT_TRUE(i.contains(key)) << key;
}

} // namespace
} // namespace nw::testing
