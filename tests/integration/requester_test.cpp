// The workstation address written into search and network-set requests, as the simulated devices
// in the private test network receive it: the address the request left from, whether discovery
// listens on every adapter or is bound to one.
#include "testnet_env.h"

#include "discovery/management_packet.h"

#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace nw::testing {
namespace {

// A second address on the workstation's side of the veth, so a bound adapter address differs from
// the one the routes leave from.
constexpr const char* kSecondAddress = "198.18.0.9";
constexpr const char* kDevice = "198.18.1.90";
constexpr const char* kDeviceMac = "02:4E:57:00:01:90";

std::string ip_tool() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (::access(path, X_OK) == 0) return path;
    return {};
}

// The interface that holds the workstation namespace's address.
std::string workstation_interface() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    std::string name;
    const Ipv4 wanted = *parse_ipv4(kWorkstationAddress);
    for (const ifaddrs* a = list; a != nullptr && name.empty(); a = a->ifa_next)
        if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr == wanted)
            name = a->ifa_name;
    ::freeifaddrs(list);
    return name;
}

std::string requester_of(const nlohmann::json& record) {
    const auto bytes = record_bytes(record);
    if (bytes.size() < pkt::requester_ip + 4) return "(short)";
    Ipv4 ip;
    std::copy_n(bytes.begin() + pkt::requester_ip, 4, reinterpret_cast<std::uint8_t*>(&ip));
    return format_ipv4(ip);
}

class Requester : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!in_testnet()) return;
        const std::string ip = ip_tool(), dev = workstation_interface();
        if (ip.empty() || dev.empty()) return;
        added_ = run_process({ip, "address", "replace", std::string(kSecondAddress) + "/15", "dev", dev}).exit_code == 0;
    }
    static void TearDownTestSuite() {
        if (added_)
            run_process({ip_tool(), "address", "del", std::string(kSecondAddress) + "/15", "dev", workstation_interface()});
        added_ = false;
    }
    void SetUp() override {
        if (!in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
        ASSERT_TRUE(added_) << "could not add " << kSecondAddress << " to the workstation namespace";
    }
    static bool added_;
};
bool Requester::added_ = false;

TEST_F(Requester, EveryRequestCarriesTheAddressItLeftFrom) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int op;          // the request whose arrival ends the wait
        const char* dst; // where it went
    } cases[] = {
        {"broadcast search", {"search", "--wait", "0.5"}, OP_SEARCH, "255.255.255.255"},
        {"subnet broadcast search", {"search", "--broadcast", "198.19.255.255", "--wait", "0.5"}, OP_SEARCH,
         "198.19.255.255"},
        {"search by address", {"search", "--ip", kDevice, "--wait", "0.5"}, OP_SEARCH, kDevice},
        {"network set", {"network", "set", "--device", kDeviceMac, "--dhcp", "--wait", "1"}, OP_NETWORK_SET,
         "255.255.255.255"},
    };
    ::setenv("NODEWEAVE_PASSWORD", "", 1);
    // Unbound, the routes (and for 255.255.255.255 the first interface address) lead from the
    // namespace's own address, not the second one.
    for (const char* bound : {"", kSecondAddress}) {
        const std::string expected = *bound ? bound : kWorkstationAddress;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (*bound ? " bound to " + expected : " on every adapter"));
            std::vector<std::string> args{cli_path()};
            args.insert(args.end(), c.args.begin(), c.args.end());
            if (*bound) args.insert(args.end(), {"--bind", bound});
            const std::size_t before = sim_records().size();
            const ProcessResult r = run_process(args);
            EXPECT_EQ(r.exit_code, 0) << r.err;

            // The simulator records a datagram once it has read it: wait (bounded) for this one.
            std::vector<nlohmann::json> fresh;
            bool arrived = false;
            for (int i = 0; i < 40 && !arrived; ++i) {
                const auto all = sim_records();
                fresh.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
                for (const auto& rec : fresh)
                    arrived = arrived || (rec.value("op", -1) == c.op && rec.value("dst", "") == c.dst);
                if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            ASSERT_TRUE(arrived);
            // The network set finds its device first with a search: that one is checked too.
            for (const auto& rec : fresh) {
                if (rec.value("op", -1) != OP_SEARCH && rec.value("op", -1) != OP_NETWORK_SET) continue;
                EXPECT_EQ(requester_of(rec), expected) << rec.dump();
                EXPECT_EQ(rec.value("src", ""), expected) << rec.dump();
            }
        }
    }
    ::unsetenv("NODEWEAVE_PASSWORD");
}

} // namespace
} // namespace nw::testing
