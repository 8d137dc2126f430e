// Network settings, locate, reboot and erase against the simulated fleet in the private test network
// (tests/integration/device-commands-fleet.json): what the devices received, byte by byte, and what
// they did with it.
#include "testnet_env.h"

#include "commands/device_actions.h"
#include "commands/discovery_workstation.h"
#include "commands/network_settings.h"
#include "discovery/discovery_service.h"
#include "discovery/event_queue.h"
#include "platform/icmp_echo.h"
#include "scripted_operator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace nw::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Every datagram the simulator received so far with this op (and target MAC, when given), in order.
std::vector<nlohmann::json> recorded(int op, const std::string& mac = {}) {
    // Each call takes a fresh copy of the simulator's records, so moving the matches out of it is
    // harmless. The copy is filtered by op and, when mac is non-empty, by target_mac. A record
    // without "op" reads as -1 and never matches. A record without "target_mac" reads as "" and
    // never matches a given MAC.
    std::vector<nlohmann::json> out;
    for (auto& j : sim_records())
        if (j.value("op", -1) == op && (mac.empty() || j.value("target_mac", "") == mac)) out.push_back(std::move(j));
    return out;
}

// Asks the simulator's control channel for the count of one kind of request for one MAC. An empty
// answer becomes -1, so a missing reply never reads as zero; atoi turns non-numeric text into 0.
int sim_count(const std::string& kind, const std::string& mac) {
    const std::string answer = sim_control("count " + kind + " " + mac);
    return answer.empty() ? -1 : std::atoi(answer.c_str());
}

// The simulator counts a request when it has read it; give it a moment.
int wait_count(const std::string& kind, const std::string& mac, int expected) {
    // Polls up to 40 more times at 50 ms, about 2 s, and stops as soon as the count reaches
    // expected. It returns the last count, which may be higher than expected, so the callers'
    // equality checks also catch extra sends. With expected 0, any answer of 0 or more returns at
    // once, so a zero check is only a snapshot.
    int n = sim_count(kind, mac);
    for (int i = 0; i < 40 && n < expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        n = sim_count(kind, mac);
    }
    return n;
}

// allow_exceptions is false, so text that is not JSON gives a discarded value instead of throwing.
nlohmann::json sim_show(const std::string& mac) { return nlohmann::json::parse(sim_control("show " + mac), nullptr, false); }

// The parse result is dereferenced unchecked, so ip must be a valid dotted quad. There is no
// bounds check: the caller keeps at + 4 within the buffer.
void put_ip(std::vector<std::uint8_t>& b, std::size_t at, const char* ip) {
    const auto o = ipv4_octets(*parse_ipv4(ip));
    for (int i = 0; i < 4; ++i) b[at + i] = o[i];
}

// Copies the characters without a terminator; a later put_text may overwrite part of them.
void put_text(std::vector<std::uint8_t>& b, std::size_t at, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) b[at + i] = static_cast<std::uint8_t>(text[i]);
}

// The child process reads the password from the environment and is never given it as an argument.
// It is removed again afterwards, so runs that skip this helper start without it. An empty
// password still sets the variable, to an empty value.
ProcessResult cli(std::vector<std::string> args, const char* password) {
    ::setenv("NODEWEAVE_PASSWORD", password, 1);
    args.insert(args.begin(), cli_path());
    ProcessResult r = run_process(args);
    ::unsetenv("NODEWEAVE_PASSWORD");
    return r;
}

class NetworkSet : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test here talks to simulated devices, so outside the test network the whole fixture
        // is skipped.
        if (!in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
    }
};

TEST_F(NetworkSet, TheDeviceReceivesTheRequestByteForByte) {
    const std::string mac = "02:4E:57:00:01:10";
    // The device is addressed by its current IP. Both the password and the host name are 15
    // characters long.
    const auto r = cli({"network", "set", "--device", "198.18.1.10", "--new-ip", "198.18.7.10", "--netmask",
                        "255.255.255.0", "--gateway", "198.18.7.1", "--host-name", "host-name-16chr"},
                       "fifteen-chars-x");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The restart warning goes to stderr even when the command succeeds.
    EXPECT_NE(r.err.find("For some models, the devices will restart"), std::string::npos) << r.err;
    // The simulator counts a request only once it has read it, so the records are read after this
    // wait and not before.
    ASSERT_EQ(wait_count("network", mac, 1), 1);
    const auto sets = recorded(0, mac);
    ASSERT_EQ(sets.size(), 1u);
    // The request is broadcast and not sent to the device's old or new address.
    EXPECT_EQ(sets[0].at("dst"), "255.255.255.255");
    EXPECT_EQ(sets[0].at("accepted"), true) << sets[0].dump();

    // The request as the devices expect it, written out field by field.
    std::vector<std::uint8_t> expected(300, 0);
    // The expected buffer is 300 zero bytes. These header bytes are copied verbatim to offset 0,
    // and each field below is written at its fixed offset.
    const std::uint8_t header[] = {0x00, 0x01, 0x06, 0x00, 0x92, 0xDA, 0x00, 0x00};
    std::copy(std::begin(header), std::end(header), expected.begin());
    put_ip(expected, 16, "198.18.7.10");
    // The requesting workstation's own address goes at offset 20, between the new IP at 16 and the
    // gateway at 24.
    const auto requester = ipv4_octets(*parse_ipv4(kWorkstationAddress));
    std::copy(requester.begin(), requester.end(), expected.begin() + 20);
    put_ip(expected, 24, "198.18.7.1");
    const std::uint8_t mac_bytes[] = {0x02, 0x4E, 0x57, 0x00, 0x01, 0x10};
    std::copy(std::begin(mac_bytes), std::end(mac_bytes), expected.begin() + 28);
    expected[70] = 2;
    // "admin fifteen-chars-x" runs from byte 71 to 91; the host name then takes bytes 90..105.
    put_text(expected, 71, "admin fifteen-chars-x");
    // The credentials take 21 characters, 71 to 91, so the host name written at 90 replaces their
    // last two characters. Its 15 characters then end at 104.
    put_text(expected, 90, "host-name-16chr");
    expected[105] = 0;
    // Byte 106 stays 0 for a static address; the DHCP test below expects 1 there.
    expected[106] = 0;
    put_ip(expected, 236, "255.255.255.0");
    expected[254] = 0xFF;
    expected[255] = 0xFF;
    // The whole 300-byte datagram is compared, so any stray or missing byte fails the test.
    EXPECT_EQ(record_bytes(sets[0]), expected);

    const auto now = sim_show(mac);
    EXPECT_EQ(now.at("ip"), "198.18.7.10");
    EXPECT_EQ(now.at("netmask"), "255.255.255.0");
    EXPECT_EQ(now.at("host_name"), "host-name-16chr");
    // It answers under its new address at once.
    const auto found = run_process({cli_path(), "search", "--ip", "198.18.7.10", "--wait", "1"});
    EXPECT_EQ(found.exit_code, 0) << found.err;
    EXPECT_NE(found.out.find("host-name-16chr"), std::string::npos);
}

TEST_F(NetworkSet, KeepingItsOwnAddressAsksNothingAnotherMachinesIsAskedAbout) {
    const std::string mac = "02:4E:57:00:01:11";
    // Another machine answers at the new address: No (the command line's answer without --force)
    // sends nothing.
    auto r = cli({"network", "set", "--device", mac, "--new-ip", "198.18.1.12", "--host-name", "renamed"}, "keep-pw");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("already in use on the network"), std::string::npos) << r.err;
    // Nothing was sent, so the restart warning must not appear either.
    EXPECT_EQ(r.err.find("For some models"), std::string::npos);
    EXPECT_EQ(wait_count("network", mac, 0), 0);
    // Its own address is not probed (the device would answer for itself): a new host name goes
    // without --force.
    r = cli({"network", "set", "--device", mac, "--host-name", "renamed"}, "keep-pw");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("already in use on the network"), std::string::npos) << r.err;
    EXPECT_EQ(wait_count("network", mac, 1), 1);
    const auto now = sim_show(mac);
    EXPECT_EQ(now.at("ip"), "198.18.1.11");
    EXPECT_EQ(now.at("host_name"), "renamed");
}

TEST_F(NetworkSet, DhcpSendsZerosForTheAddresses) {
    const std::string mac = "02:4E:57:00:01:12";
    // No --host-name is given and the password is empty.
    const auto r = cli({"network", "set", "--device", mac, "--dhcp"}, "");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(wait_count("network", mac, 1), 1);
    const auto sets = recorded(0, mac);
    ASSERT_EQ(sets.size(), 1u);
    const auto b = record_bytes(sets.back());
    ASSERT_EQ(b.size(), 300u);
    // The new IP at 16, the gateway at 24 and the netmask at 236 are all four zero bytes.
    for (std::size_t at : {16u, 24u, 236u})
        EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + at, b.begin() + at + 4), std::vector<std::uint8_t>(4, 0)) << at;
    EXPECT_EQ(b[106], 1);
    // Reads a C string from byte 90, which relies on a zero byte following the name inside the 300
    // bytes. It holds "to-dhcp" although no host name was passed.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[90])), "to-dhcp");
    const auto now = sim_show(mac);
    EXPECT_EQ(now.at("dhcp"), true);
    // The simulator reports DHCP on, while the address it shows is still the old one.
    EXPECT_EQ(now.at("ip"), "198.18.1.12");
}

TEST_F(NetworkSet, RefusedSettingsNeverLeaveTheWorkstation) {
    const std::string mac = "02:4E:57:00:01:13";
    struct Case {
        std::vector<std::string> args;
        const char* text;
    } cases[] = {
        {{"--new-ip", "192.168.1.0", "--netmask", "255.255.255.0"}, network_text::network_address},
        {{"--new-ip", "192.168.1.255", "--netmask", "255.255.255.0"}, network_text::broadcast_address},
        {{"--new-ip", "0.1.2.3"}, network_text::first_byte},
        {{"--host-name", "seventeen-chars-x"}, network_text::name_too_long},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> args{"network", "set", "--device", mac};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = cli(args, "");
        // Exit code 2 marks input refused before anything is sent. The refusal text must name the
        // reason.
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    }
    // This device takes no second address; the two-address model below accepts --ip2.
    const auto ip2 = cli({"network", "set", "--device", mac, "--ip2", "198.18.2.13"}, "");
    EXPECT_EQ(ip2.exit_code, 2) << ip2.err;
    // This is read once, without waiting, after all five refusals. Nothing may have been counted
    // for the device.
    EXPECT_EQ(sim_count("network", mac), 0);
}

TEST_F(NetworkSet, TwoAddressModelTakesItsSecondAddress) {
    const std::string mac = "02:4E:57:00:01:40";
    const auto r = cli({"network", "set", "--device", "198.18.1.40", "--new-ip", "198.18.1.41", "--ip2", "198.18.2.41"},
                       "twin-pw");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(wait_count("network", mac, 1), 1);
    const auto now = sim_show(mac);
    EXPECT_EQ(now.at("ip"), "198.18.1.41");
    EXPECT_EQ(now.at("ip_count"), 2);
    EXPECT_EQ(now.at("extra_ips"), nlohmann::json::array({"198.18.2.41"}));
}

TEST_F(NetworkSet, AmbiguousOrAbsentDevices) {
    // Two simulated devices share 198.18.1.50. An address nobody answers at gives exit code 3 once
    // --wait 0.5 has run out.
    auto r = cli({"network", "set", "--device", "198.18.1.50", "--dhcp"}, "");
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("2 devices answer at 198.18.1.50"), std::string::npos) << r.err;
    r = cli({"network", "set", "--device", "198.18.9.99", "--dhcp", "--wait", "0.5"}, "");
    EXPECT_EQ(r.exit_code, 3) << r.err;
    // A configuration command could not tell over TCP which of the two it reached.
    r = cli({"port", "get", "--device", "198.18.1.50", "--port", "1"}, "");
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("2 devices answer at 198.18.1.50"), std::string::npos) << r.err;
}

TEST_F(NetworkSet, EchoProbeBothSocketKinds) {
    // The workstation namespace is ours: let unprivileged ICMP datagram sockets in for this test.
    {
        // The stream is scoped so that it is closed, and the value written, before any socket is
        // opened. The range 0 to 2147483647 lets any group open datagram ICMP sockets.
        std::ofstream range("/proc/sys/net/ipv4/ping_group_range");
        range << "0 2147483647\n";
    }
    // Two attempts of 300 ms keep the silent case near 0.6 s per socket kind.
    EchoOptions quick;
    quick.attempts = 2;
    quick.wait_ms = 300;
    for (const IcmpSocketKind kind : {IcmpSocketKind::datagram, IcmpSocketKind::raw}) {
        SCOPED_TRACE(kind == IcmpSocketKind::raw ? "raw" : "datagram");
        quick.kind = kind;
        EXPECT_EQ(icmp_echo(*parse_ipv4("198.18.1.60"), quick), EchoResult::answered);
        EXPECT_EQ(icmp_echo(*parse_ipv4("198.18.9.9"), quick), EchoResult::silent);
    }
}

// The commands run in this process on a list found by a real search, as the desktop program runs
// them.
class DeviceActionsNet : public ::testing::Test {
protected:
    void SetUp() override {
        if (!in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
        // The service holds the table, settings, observer and event queue declared before
        // service_. Members are destroyed in reverse order, so service_ goes first, before the
        // objects it uses.
        service_ = std::make_unique<DiscoveryService>(table_, settings_, observer_, events_);
        ASSERT_TRUE(service_->start());
        // Dispatches the service's events for 700 ms so that search answers fill the table. The
        // check below needs at least 10 devices.
        events_.dispatch_until(*service_, Clock::now() + std::chrono::milliseconds(700));
        ASSERT_GE(table_.count(), 10);
    }
    void TearDown() override {
        // Checked because SetUp can skip before service_ is created.
        if (service_) service_->stop();
    }
    // A linear scan compares each row's formatted MAC with the text. A miss records a failure and
    // returns nullptr, which the callers ASSERT on.
    DeviceRecord* device(const char* mac) {
        for (int row = 0; row < table_.count(); ++row)
            if (format_mac(table_.get_item(row, true)->mac) == mac) return table_.get_item(row, true);
        ADD_FAILURE() << "no device " << mac;
        return nullptr;
    }

    DeviceTable table_;
    DiscoverySettings settings_;
    DiscoveryObserver observer_;
    EventQueue events_;
    std::unique_ptr<DiscoveryService> service_;
};

TEST_F(DeviceActionsNet, LocateTogglesAndTheTickRepeatsIt) {
    const std::string mac = "02:4E:57:00:01:60";
    DeviceRecord* d = device(mac.c_str());
    ASSERT_TRUE(d);
    ScriptedOperator op;
    DiscoveryWorkstation workstation(*service_);
    CommandContext host(op, workstation);
    // The selection holds the list of selected records and the focused one.
    host.selection = {{d}, d};
    ASSERT_EQ(toggle_locate(host), LocateOutcome::started);
    EXPECT_EQ(wait_count("locate", mac, 1), 1);
    // locate_tick is the tick at which the locate was started. Ticks below are given relative to
    // it.
    const std::uint32_t t0 = d->locate_tick;
    service_->on_tick_at(t0 + 2999);
    // The count after both ticks is exactly 2. So t0 + 2999 sent nothing, and t0 + 3000 sent the
    // first repeat.
    service_->on_tick_at(t0 + 3000);
    EXPECT_EQ(wait_count("locate", mac, 2), 2);
    // This tick comes 3100 after the first repeat and sends the second.
    service_->on_tick_at(t0 + 6100);
    EXPECT_EQ(wait_count("locate", mac, 3), 3);
    EXPECT_EQ(toggle_locate(host), LocateOutcome::stopped);
    // After the stop, even a tick far later must send nothing. The sleep gives any stray request
    // time to be counted, since sim_count does not wait.
    service_->on_tick_at(t0 + 20000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(sim_count("locate", mac), 3);
    // Every recorded datagram with op 7, from this and any earlier test, went to the broadcast
    // address.
    for (const auto& l : recorded(7)) EXPECT_EQ(l.at("dst"), "255.255.255.255");

    // The command line repeats for a while on its own ticks: now and about 3 s later.
    service_->stop();
    // --duration 4.5 takes the count from 3 to exactly 5: one request at the start and one about 3
    // s later.
    const auto r = cli({"locate", "--device", mac, "--duration", "4.5"}, "");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(wait_count("locate", mac, 5), 5);
}

TEST_F(DeviceActionsNet, RebootOfThreeSelectedGoesInOrderWithEachDevicesOwnPassword) {
    DeviceRecord* one = device("02:4E:57:00:01:70");
    DeviceRecord* two = device("02:4E:57:00:01:71");
    DeviceRecord* three = device("02:4E:57:00:01:72");
    ASSERT_TRUE(one && two && three);
    // One and three are logged in with their passwords; two, the focused one, gets what is typed.
    std::strcpy(one->password, "pass-one");
    one->logged_in = 1;
    std::strcpy(three->password, "pass-three");
    three->logged_in = 1;

    ScriptedOperator op;
    // Only one login answer is queued, for the focused device, which has no stored password.
    op.login.answers.push_back({"admin", "pass-two", true});
    DiscoveryWorkstation workstation(*service_);
    CommandContext host(op, workstation);
    host.forms = op.forms;
    // two is focused, and it is the one the operator is asked about.
    host.selection = {{one, two, three}, two};
    const Report report = reboot(host);
    EXPECT_EQ(report.outcome, Outcome::done);

    for (const char* mac : {"02:4E:57:00:01:70", "02:4E:57:00:01:71", "02:4E:57:00:01:72"})
        EXPECT_EQ(wait_count("reboot", mac, 1), 1) << mac;
    // In the order they were sent, among every reboot request of this run.
    std::vector<nlohmann::json> reboots;
    // op 5 records cover every reboot of the run, including the command-line tests below. The MAC
    // prefix keeps only 70, 71 and 72.
    for (const auto& got : recorded(5))
        if (got.at("target_mac").get<std::string>().rfind("02:4E:57:00:01:7", 0) == 0) reboots.push_back(got);
    ASSERT_EQ(reboots.size(), 3u);
    // The focused device goes first, then the others in selection order, each with "admin" and its
    // own password.
    const std::pair<const char*, const char*> order[] = {
        {"02:4E:57:00:01:71", "admin pass-two"}, {"02:4E:57:00:01:70", "admin pass-one"}, {"02:4E:57:00:01:72", "admin pass-three"}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& got = reboots[i];
        EXPECT_EQ(got.at("target_mac"), order[i].first);
        EXPECT_EQ(got.at("credentials"), order[i].second);
        EXPECT_EQ(got.at("accepted"), true) << got.dump();
        EXPECT_EQ(got.at("dst"), "255.255.255.255");
    }
}

TEST_F(DeviceActionsNet, CommandLineRebootReportsEveryDeviceAndLogsNoPassword) {
    service_->stop();
    // One device is named by IP and one by MAC. The verbose report below still names the
    // MAC-addressed device by its IP.
    const auto r = cli({"reboot", "--verbose", "--device", "198.18.1.80", "--device", "02:4E:57:00:01:81"}, "s3cret-pass");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("reboot sent to NS-2104 198.18.1.80"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("reboot sent to NS-1101 198.18.1.81"), std::string::npos) << r.out;
    EXPECT_EQ(wait_count("reboot", "02:4E:57:00:01:80", 1), 1);
    EXPECT_EQ(wait_count("reboot", "02:4E:57:00:01:81", 1), 1);

    // The datagrams are in the diagnostic log, their credentials are not.
    EXPECT_NE(r.err.find("send to 255.255.255.255"), std::string::npos) << r.err;
    // The password must not show up as plain text on stderr.
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
    // Rebuilds the bytes of the hex dump lines so the password can also be looked for in its byte
    // form.
    std::string dumped; // every hex byte of the log, as text
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        // The first word of each line is skipped. Every later word of exactly two hex digits
        // becomes one byte, "61" becoming 'a'.
        words >> word; // offset
        while (words >> word)
            if (word.size() == 2 && std::isxdigit(static_cast<unsigned char>(word[0])) && std::isxdigit(static_cast<unsigned char>(word[1])))
                dumped += static_cast<char>(std::stoi(word, nullptr, 16));
    }
    EXPECT_EQ(dumped.find("s3cret"), std::string::npos);
    // Neither the password nor the user name may appear among the dumped bytes, so the credentials
    // field is not in the dump.
    EXPECT_EQ(dumped.find("admin"), std::string::npos);
}

TEST_F(DeviceActionsNet, CommandLineRebootGoesOnPastADeviceThatDoesNotAnswer) {
    service_->stop();
    const auto r = cli({"reboot", "--device", "198.18.9.99", "--device", "198.18.1.83", "--wait", "1"}, "s3cret-pass");
    // Exit code 3 reports the absent device even though the second one was rebooted.
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_NE(r.err.find("no device answered at 198.18.9.99"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("reboot sent to NS-1101 198.18.1.83"), std::string::npos) << r.out;
    EXPECT_EQ(wait_count("reboot", "02:4E:57:00:01:83", 1), 1);
}

TEST_F(DeviceActionsNet, CommandLineEraseOnlyWithYes) {
    service_->stop();
    const std::string mac = "02:4E:57:00:01:82";
    // Without --yes the command exits 1 after printing the warning text, and nothing reaches the
    // device.
    auto r = cli({"erase", "--device", mac}, "s3cret-pass");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find(erase_text::specific_models), std::string::npos) << r.err;
    EXPECT_EQ(sim_count("erase", mac), 0);
    r = cli({"erase", "--device", mac, "--yes"}, "s3cret-pass");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(wait_count("erase", mac, 1), 1);
    // op 8 records are the erase requests; exactly one arrived, carrying "admin" and the password
    // from the environment.
    const auto erases = recorded(8, mac);
    ASSERT_EQ(erases.size(), 1u);
    EXPECT_EQ(erases.back().at("accepted"), true);
    EXPECT_EQ(erases.back().at("credentials"), "admin s3cret-pass");
}

} // namespace
} // namespace nw::testing
