// The reachability gate in the private test network: the workstation is moved into 198.19.1.0/24
// with a default route through a gateway that does not exist, so a device at 198.19.2.50/24 on the
// same link is found by broadcast but answers TCP only once the gate has given the workstation an
// address in 198.19.2.0/24. The first candidate (.253) is held by another device, so the gate must
// take .252. Every change stays inside the test network's workstation namespace.
#include "testnet_env.h"

#include "config/tcp_channel.h"
#include "platform/netlink.h"
#include "platform/process.h"
#include "tools/reachability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace nw {
namespace {

using testing::run_process;

constexpr const char* kDevice = "198.19.2.50";
constexpr const char* kTaken = "198.19.2.253";
constexpr const char* kExpected = "198.19.2.252";

std::string ip_tool() {
    return find_program("ip").value_or("/usr/sbin/ip");
}

// The interface of the workstation's own test address.
std::optional<NetlinkInterface> test_interface() {
    const auto interfaces = netlink_interfaces();
    if (!interfaces) return std::nullopt;
    for (const NetlinkInterface& i : *interfaces)
        if (!i.loopback && !i.addresses.empty()) return i;
    return std::nullopt;
}

bool has_address(const std::string& address) {
    const auto i = test_interface();
    if (!i) return false;
    for (const NetlinkAddress& a : i->addresses)
        if (a.address == *parse_ipv4(address)) return true;
    return false;
}

bool tcp_answers(const char* address) {
    ChannelTimings t;
    t.quick_connect_ms = 1500;
    TcpChannel channel(t);
    return channel.open() && channel.connect_quick(*parse_ipv4(address), 23) != 0;
}

class Reach : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testing::in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
        const auto i = test_interface();
        ASSERT_TRUE(i.has_value());
        name_ = i->name;
        // The workstation in a subnet of its own, its default route through an absent gateway (the
        // first test moves it; the others find it moved).
        if (has_address(testing::kWorkstationAddress)) {
            const auto r = run_process({ip_tool(), "address", "del",
                                        std::string(testing::kWorkstationAddress) + "/15", "dev", name_});
            ASSERT_EQ(r.exit_code, 0) << r.err;
        }
        for (const auto& argv : std::vector<std::vector<std::string>>{
                 {ip_tool(), "address", "replace", "198.19.1.1/24", "dev", name_},
                 {ip_tool(), "route", "replace", "default", "via", "198.19.1.254", "dev", name_}}) {
            const auto r = run_process(argv);
            ASSERT_EQ(r.exit_code, 0) << r.err;
        }
        // The command-line tool keeps its ledger here, not in the user's directories.
        ledger_dir_ = std::filesystem::temp_directory_path() / ("nw-reach-" + std::to_string(::getpid()));
        std::filesystem::create_directories(ledger_dir_);
        ::setenv("XDG_RUNTIME_DIR", ledger_dir_.c_str(), 1);
    }
    void TearDown() override {
        if (!ledger_dir_.empty()) std::filesystem::remove_all(ledger_dir_);
    }
    std::string name_;
    std::filesystem::path ledger_dir_;
};

TEST_F(Reach, TheGateAddsAnAddressThatMakesTheDeviceReachableAndRemovesIt) {
    ASSERT_FALSE(tcp_answers(kDevice)) << "the device must not be reachable before the gate";

    DeviceRecord device;
    device.ip = *parse_ipv4(kDevice);
    device.netmask = *parse_ipv4("255.255.255.0");
    {
        ReachabilityGate gate(system_gate_network());
        gate.refresh_adapters();
        EXPECT_FALSE(gate.same_subnet(device));
        const GateOutcome g = gate.ensure_reachable(device);
        ASSERT_EQ(g.kind, GateOutcome::Kind::added);
        EXPECT_EQ(format_ipv4(g.address), kExpected);
        EXPECT_EQ(g.interface_name, name_);
        EXPECT_TRUE(has_address(kExpected));
        EXPECT_TRUE(tcp_answers(kDevice));
        // Now the device counts as near: a second pass adds nothing.
        gate.refresh_adapters();
        EXPECT_TRUE(gate.same_subnet(device));
        gate.remove_temporary_addresses();
    }
    EXPECT_FALSE(has_address(kExpected));
    EXPECT_FALSE(tcp_answers(kDevice));
}

TEST_F(Reach, CommandLineSaysWhatItDidAndCleansUp) {
    const auto r = run_process({testing::cli_path(), "reach", "--device", kDevice});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string("temporary address ") + kExpected + "/24 on " + name_),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("removed"), std::string::npos) << r.out;
    EXPECT_FALSE(has_address(kExpected));

    // --keep leaves it, and no later start removes it: the operator owns it.
    const auto kept = run_process({testing::cli_path(), "reach", "--device", kDevice, "--keep"});
    ASSERT_EQ(kept.exit_code, 0) << kept.out << kept.err;
    EXPECT_TRUE(has_address(kExpected));
    EXPECT_TRUE(tcp_answers(kDevice));
    const auto again = run_process({testing::cli_path(), "reach", "--device", kDevice});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_NE(again.out.find("reachable directly"), std::string::npos) << again.out;
    EXPECT_TRUE(has_address(kExpected));
    const auto i = test_interface();
    ASSERT_TRUE(i.has_value());
    EXPECT_EQ(netlink_remove_address(i->index, *parse_ipv4(kExpected), 24), NetlinkChange::done);

    // The device holding the first candidate is itself reachable the same way.
    const auto taken = run_process({testing::cli_path(), "reach", "--device", kTaken});
    EXPECT_EQ(taken.exit_code, 0) << taken.out << taken.err;
    EXPECT_NE(taken.out.find("temporary address 198.19.2.252/24"), std::string::npos) << taken.out;
}

TEST_F(Reach, AddressesACrashedRunLeftAreRemovedAtTheNextStart) {
    const auto i = test_interface();
    ASSERT_TRUE(i.has_value());
    ASSERT_EQ(netlink_add_address(i->index, *parse_ipv4("198.19.2.240"), 24), NetlinkChange::done);
    std::filesystem::create_directories(ledger_dir_ / "nodeweave");
    {
        std::ofstream ledger(ledger_dir_ / "nodeweave" / "temporary-addresses");
        ledger << name_ << " 198.19.2.240/24\n";
    }
    ASSERT_TRUE(has_address("198.19.2.240"));
    const auto r = run_process({testing::cli_path(), "reach", "--device", kDevice});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(has_address("198.19.2.240"));
    EXPECT_FALSE(std::filesystem::exists(ledger_dir_ / "nodeweave" / "temporary-addresses"));
}

// `nodeweave pair` sends one pairing datagram to each access point, as the simulator records them.
TEST(Pair, TwoAccessPointsGetTheirWdsDatagrams) {
    if (!testing::in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
    ::setenv("NODEWEAVE_PASSWORD", "wl-one", 1);
    const auto r = run_process(
        {testing::cli_path(), "pair", "--device", "198.18.5.1", "--device", "198.18.5.2", "--area", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("network 000501WDS, key 000501Lnkr"), std::string::npos) << r.out;
    std::vector<std::vector<std::uint8_t>> pairings;
    for (const auto& record : testing::sim_records()) {
        const auto bytes = testing::record_bytes(record);
        if (bytes.size() == 300 && bytes[0] == 11) pairings.push_back(bytes);
    }
    ASSERT_EQ(pairings.size(), 2u);
    const std::uint8_t first_mac[] = {0x02, 0x4E, 0x57, 0x00, 0x05, 0x01};
    const std::uint8_t second_mac[] = {0x02, 0x4E, 0x57, 0x00, 0x05, 0x02};
    EXPECT_TRUE(std::equal(first_mac, first_mac + 6, pairings[0].begin() + 28));
    EXPECT_TRUE(std::equal(second_mac, second_mac + 6, pairings[0].begin() + 193));
    EXPECT_TRUE(std::equal(second_mac, second_mac + 6, pairings[1].begin() + 28));
    EXPECT_EQ(pairings[0][109], 10);
    EXPECT_EQ(pairings[1][109], 11);
    EXPECT_EQ(pairings[0][192], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&pairings[1][90])), "000502STA0");
    // Unlinking is refused for a pair that is not linked; nothing more goes out.
    const auto un = run_process(
        {testing::cli_path(), "pair", "--un", "--device", "198.18.5.1", "--device", "198.18.5.2"});
    EXPECT_NE(un.exit_code, 0);
    EXPECT_NE(un.err.find("just for the linked AW-AW pair"), std::string::npos) << un.err;
}

} // namespace
} // namespace nw
