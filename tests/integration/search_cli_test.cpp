// `nodeweave search` against the simulated fleet in the private test network.
#include "testnet_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace nw::testing {
namespace {

// Fixture for the `search` command line: every test is skipped outside the private test network,
// and the helpers compare the tool's JSON output with the fleet description that `fleet_devices()`
// returns.
class SearchCli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
    }

    // Runs the tool with --json and returns the devices by "ip/mac".
    std::map<std::string, nlohmann::json> search(std::vector<std::string> args, int expected_exit = 0) {
        // The fixed arguments go in front of the caller's, so {"--ip", x} runs as `cli search
        // --json --wait 1.5 --ip x`; a caller's own filters therefore come after these defaults on
        // the command line.
        args.insert(args.begin(), {cli_path(), "search", "--json", "--wait", "1.5"});
        const ProcessResult r = run_process(args);
        EXPECT_EQ(r.exit_code, expected_exit) << r.err;
        std::map<std::string, nlohmann::json> found;
        // Parsing without exceptions turns output that is not JSON into a discarded value, which
        // is not an array, so the next check fails the test and the empty map is returned instead
        // of a throw.
        const auto list = nlohmann::json::parse(r.out, nullptr, false);
        EXPECT_TRUE(list.is_array()) << r.out;
        if (!list.is_array()) return found;
        // Devices are keyed by "ip/mac", so two devices that share an address but not a MAC stay
        // separate; two with the same ip and mac would collapse into one entry.
        for (const auto& d : list) found[d.at("ip").get<std::string>() + "/" + d.at("mac").get<std::string>()] = d;
        return found;
    }

    static std::string key(const nlohmann::json& device) {
        return device.at("ip").get<std::string>() + "/" + device.at("mac").get<std::string>();
    }
    // The fleet minus the devices whose "faults" object has "silent" set; a device without
    // "faults" counts as answering, because an empty object is used in its place.
    static std::vector<nlohmann::json> answering() {
        std::vector<nlohmann::json> out;
        for (const auto& d : fleet_devices())
            if (!d.value("faults", nlohmann::json::object()).value("silent", false)) out.push_back(d);
        return out;
    }
};

TEST_F(SearchCli, BroadcastFindsTheWholeFleetWithItsFields) {
    const auto found = search({});
    const auto fleet = answering();
    // Each answering device must appear once, with nothing extra and nothing missing.
    ASSERT_EQ(found.size(), fleet.size());
    // Counted over the answering fleet, so the expected dup_ip or dup_mac is true only when
    // another answering device reports the same value; for example, two devices at one address
    // both expect dup_ip true.
    std::map<std::string, int> ip_uses, mac_uses;
    for (const auto& d : fleet) {
        ++ip_uses[d.at("ip").get<std::string>()];
        ++mac_uses[d.at("mac").get<std::string>()];
    }
    for (const auto& d : fleet) {
        SCOPED_TRACE(key(d));
        ASSERT_TRUE(found.count(key(d)));
        const auto& got = found.at(key(d));
        EXPECT_EQ(got.at("model"), d.at("model"));
        EXPECT_EQ(got.at("host_name"), d.value("host_name", ""));
        EXPECT_EQ(got.at("ap_info"), d.value("ap_info", ""));
        EXPECT_EQ(got.at("netmask"), d.value("netmask", "255.255.0.0"));
        EXPECT_EQ(got.at("dhcp"), d.value("dhcp", false));
        EXPECT_EQ(got.at("serial_ports"), d.value("serial_ports", 1));
        const std::string kernel = d.value("kernel", "1.0");
        // The two integers are joined as "major.minor" and compared with the fleet's string, so
        // kernel_major 2 and kernel_minor 4 must match "2.4"; a fleet entry written as "2.04"
        // would not match.
        EXPECT_EQ(std::to_string(got.at("kernel_major").get<int>()) + "." +
                      std::to_string(got.at("kernel_minor").get<int>()),
                  kernel);
        EXPECT_EQ(got.at("dup_ip"), ip_uses[d.at("ip").get<std::string>()] > 1);
        EXPECT_EQ(got.at("dup_mac"), mac_uses[d.at("mac").get<std::string>()] > 1);
        EXPECT_EQ(got.at("manual"), false);
        // Only devices whose ap_info names TerminalSrv report a port status; every other device
        // must report an empty string.
        if (d.value("ap_info", "").find("TerminalSrv") != std::string::npos)
            EXPECT_EQ(got.at("port_status"), d.value("port_status", ""));
        else
            EXPECT_EQ(got.at("port_status"), "");
        // The extra-address fields are checked only for the Brannoc model.
        if (d.at("model") == "Brannoc") {
            EXPECT_EQ(got.at("ip_count"), d.at("ip_count"));
            EXPECT_EQ(got.at("extra_ips"), d.at("extra_ips"));
        }
    }
}

TEST_F(SearchCli, TextTableListsEveryDeviceUnderTheListHeaders) {
    const ProcessResult r = run_process({cli_path(), "search", "--wait", "1.5", "--sort", "model"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // rfind with position 0 matches only at the very start, so the header must be the first thing
    // printed.
    EXPECT_EQ(r.out.rfind("No.  Caution  Model", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("AP Information"), std::string::npos);
    const auto lines = std::count(r.out.begin(), r.out.end(), '\n');
    // One line for each answering device plus the header line; newlines are counted, so the last
    // line must also end in '\n'.
    EXPECT_EQ(static_cast<std::size_t>(lines), answering().size() + 1);
}

TEST_F(SearchCli, IpListAndRangeKeepOnlyThoseAddresses) {
    const auto fleet = answering();
    // Two single addresses and a range covering the third and fourth distinct addresses.
    std::vector<std::string> ips;
    for (const auto& d : fleet) ips.push_back(d.at("ip").get<std::string>());
    // The addresses are sorted by their numeric host value, so .9 comes before .10, which string
    // order would reverse; `unique` only works after this sort, and it merges addresses that
    // several devices share.
    std::sort(ips.begin(), ips.end(), [](const std::string& a, const std::string& b) {
        return ipv4_host(*parse_ipv4(a)) < ipv4_host(*parse_ipv4(b));
    });
    ips.erase(std::unique(ips.begin(), ips.end()), ips.end());
    // Six distinct addresses are needed: ips[2] lies between the single addresses and the range,
    // and ips[5] lies above the range, so both check that nothing outside the filters is reported.
    ASSERT_GE(ips.size(), 6u);
    const std::set<std::string> wanted = {ips[0], ips[1], ips[3], ips[4]};
    // A high send rate keeps these few requests well within the 1.5 s wait; WaitEndsALongSweep
    // shows that a low rate runs out of time.
    const auto found = search({"--ip", ips[0], "--ip", ips[1], "--ip", ips[3] + "~" + ips[4], "--rate", "1000"});
    std::set<std::string> expected;
    // Every device at a wanted address is expected, including several devices at one address.
    for (const auto& d : fleet)
        if (wanted.count(d.at("ip").get<std::string>())) expected.insert(key(d));
    std::set<std::string> got;
    for (const auto& [k, v] : found) got.insert(k);
    EXPECT_EQ(got, expected);
}

TEST_F(SearchCli, MacListAndRangeFilterTheLimitedBroadcast) {
    const auto fleet = answering();
    std::vector<std::string> macs;
    for (const auto& d : fleet) macs.push_back(d.at("mac").get<std::string>());
    // For MACs written with the same width and case, string order is numeric order, so a range
    // between two indexes covers exactly the MACs between them.
    std::sort(macs.begin(), macs.end());
    macs.erase(std::unique(macs.begin(), macs.end()), macs.end());
    ASSERT_GE(macs.size(), 5u);

    // Only the MACs of the found devices are compared, so devices that share a MAC count once.
    auto expect_macs = [&](const std::map<std::string, nlohmann::json>& found, const std::set<std::string>& want) {
        std::set<std::string> got;
        for (const auto& [k, v] : found) got.insert(v.at("mac").get<std::string>());
        EXPECT_EQ(got, want);
    };
    // Lower-case input is accepted.
    std::string lower = macs[2];
    // The cast to unsigned char keeps `tolower` defined for every byte value.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    expect_macs(search({"--mac", macs[0], "--mac", lower}), {macs[0], macs[2]});
    // A range given with its bounds reversed covers the same addresses.
    expect_macs(search({"--mac", macs[3] + "~" + macs[1]}), {macs[1], macs[2], macs[3]});
}

TEST_F(SearchCli, TerminalOnlyAndNothingFound) {
    // The filter must keep at least one device, and each device it keeps must have TerminalSrv in
    // its ap_info.
    const auto found = search({"--terminal-only"});
    ASSERT_FALSE(found.empty());
    for (const auto& [k, d] : found) EXPECT_NE(d.at("ap_info").get<std::string>().find("TerminalSrv"), std::string::npos);

    // An address where no device lives: nothing found, exit code 3, an empty JSON array.
    const auto none = search({"--ip", "198.19.254.254"}, 3);
    // The map would also be empty if the output were not an array, but in that case the array
    // check inside `search` has already failed.
    EXPECT_TRUE(none.empty());
}

// --wait bounds the whole search: a sweep that needs longer stops where it got to and says so,
// and the devices it reached are listed.
TEST_F(SearchCli, WaitEndsALongSweep) {
    const std::string first = answering().front().at("ip").get<std::string>();
    const std::string last = first.substr(0, first.rfind('.') + 1) + "255";
    // Up to 255 addresses at 10 a second need far more than the second given.
    const ProcessResult r =
        run_process({cli_path(), "search", "--json", "--ip", first + "~" + last, "--rate", "10", "--wait", "1"});
    // Cutting the sweep short is not an error: the exit code stays 0, and the only sign of the cut
    // is the notice on standard error.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("nodeweave search: --wait ended the sweep after "), std::string::npos) << r.err;
    const auto list = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(list.is_array()) << r.out;
    ASSERT_FALSE(list.empty());
    // The sweep begins at an address where a device answers, so that device must be at the head of
    // the list even though the sweep was stopped.
    EXPECT_EQ(list.front().at("ip"), first);
}

TEST_F(SearchCli, UsageErrorsExitTwoWithOneLine) {
    // Each argument set must be refused as a usage error: a range whose two ends are equal, the
    // limited broadcast address, a MAC with five bytes, a rate of 5 with a range, an unknown sort
    // key, and an address filter together with a MAC filter.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--ip", "10.0.0.5~10.0.0.5"},
             {"--ip", "255.255.255.255"},
             {"--mac", "02:11:22:33:44"},
             {"--rate", "5", "--ip", "10.0.0.1~10.0.0.3"},
             {"--sort", "colour"},
             {"--ip", "10.0.0.1", "--mac", "02:11:22:33:44:55"},
         }) {
        std::vector<std::string> argv = {cli_path(), "search"};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProcessResult r = run_process(argv);
        // Each case has at least two arguments, so args[1] always exists.
        EXPECT_EQ(r.exit_code, 2) << args[0] << " " << args[1];
        // A usage error is exactly one line on standard error, with nothing on standard output.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

} // namespace
} // namespace nw::testing
