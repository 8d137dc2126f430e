// The reachability gate over a scripted network: same_subnet, the candidate walk and its skip
// rules, what an answer on the workstation's behalf does, masks that are refused, and that added
// addresses are removed again (also after a run that ended without removing them).
#include "commands/operator.h"
#include "platform/arp_probe.h"
#include "scripted_operator.h"
#include "tools/reachability.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using namespace nw;

namespace {

// Parses a dotted address the test supplies, which must be valid because the result is
// dereferenced.
Ipv4 ip(const char* text) {
    return *parse_ipv4(text);
}

// The scripted eth0 carries kOwnMac, so an ARP answer naming it counts as a reply on the
// workstation's behalf, while kOtherMac stands for some other host.
const MacAddress kOwnMac = {0x02, 0, 0, 0, 0, 0x01};
const MacAddress kOtherMac = {0x02, 0, 0, 0, 0, 0x99};

// One interface (index 2, "eth0") with the given addresses; every other interface is elsewhere.
class ScriptedNetwork : public GateNetwork {
  public:
    // Interfaces returned by adapters(); add_address and remove_address change this list in place,
    // so later reads see the result.
    std::vector<Adapter> interfaces;
    std::optional<unsigned> route = 2u;    // the interface towards any destination
    std::map<Ipv4, ArpAnswer> arp;         // answers by target; others are silent
    std::map<Ipv4, AddResult> add_results; // by address; others are added
    std::set<Ipv4> vanish;                 // added, but not there when read back
    // When set, interface_addresses reports the list as unreadable instead of returning it.
    bool addresses_unreadable = false;
    // Calls recorded in the order they happened, so each test can check which addresses were
    // probed, added, removed or had their neighbour entry forgotten.
    std::vector<Ipv4> probed, added, removed, forgotten;

    ScriptedNetwork() {
        Adapter a;
        a.index = 2;
        a.name = "eth0";
        a.mac = kOwnMac;
        a.addresses = {{ip("10.211.1.1"), ip("255.255.255.0")}};
        interfaces.push_back(a);
    }
    std::vector<Adapter> adapters() override { return interfaces; }
    // The destination is ignored: every address routes to the same interface, or to none when
    // route is empty.
    std::optional<unsigned> best_interface(Ipv4) override { return route; }
    // Each probe is recorded before the lookup; a target with no scripted answer gets a default
    // ArpAnswer, meaning silence.
    ArpAnswer arp_probe(const Adapter&, Ipv4 target) override {
        probed.push_back(target);
        const auto it = arp.find(target);
        return it == arp.end() ? ArpAnswer{} : it->second;
    }
    // Any address without a scripted result is added, and only a successful add is recorded; an
    // address in vanish is reported as added but never shows up in the interface list when read
    // back.
    AddResult add_address(unsigned index, Ipv4 address, int prefix) override {
        const auto it = add_results.find(address);
        const AddResult r = it == add_results.end() ? AddResult::added : it->second;
        if (r == AddResult::added) {
            added.push_back(address);
            for (Adapter& a : interfaces)
                if (a.index == index && !vanish.count(address))
                    a.addresses.push_back({address, prefix_mask_of(prefix)});
        }
        return r;
    }
    // An unknown index yields an empty list instead of a failure, so only addresses_unreadable
    // produces nullopt.
    std::optional<std::vector<AdapterAddress>> interface_addresses(unsigned index) override {
        if (addresses_unreadable) return std::nullopt;
        for (const Adapter& a : interfaces)
            if (a.index == index) return a.addresses;
        return std::vector<AdapterAddress>{};
    }
    // Every call is recorded and succeeds, even when the address was not there.
    bool remove_address(unsigned index, Ipv4 address, int) override {
        removed.push_back(address);
        for (Adapter& a : interfaces)
            if (a.index == index)
                std::erase_if(a.addresses, [&](const AdapterAddress& x) { return x.address == address; });
        return true;
    }
    void forget_neighbour(unsigned, Ipv4 address) override { forgotten.push_back(address); }

    // Prefix 0 is handled on its own because shifting a 32-bit value by 32 is undefined; for 24,
    // 1<<8 minus 1 gives 0xFF, and its complement is 255.255.255.0.
    static Ipv4 prefix_mask_of(int prefix) {
        return ipv4_from_host(prefix == 0 ? 0 : ~((1u << (32 - prefix)) - 1));
    }
};

DeviceRecord device(const char* address, const char* mask) {
    DeviceRecord r;
    r.ip = ip(address);
    r.netmask = ip(mask);
    return r;
}

// Each case builds a fresh network and gate, and refreshes the adapter list before asking, so the
// gate judges from the scripted interfaces.
TEST(Reachability, SameSubnet) {
    struct Case {
        const char* what;
        const char* device;
        const char* mask;
        std::optional<unsigned> route;
        bool no_adapters;
        bool expected;
    };
    const Case cases[] = {
        {"an address of the interface towards it is in its network", "10.211.1.50", "255.255.255.0", 2u,
         false, true},
        {"the interface towards it has no address in its network", "10.211.2.50", "255.255.255.0", 2u, false,
         false},
        {"each side's own mask: a device's /16 around a workstation's /24 is another network", "10.211.1.50",
         "255.255.0.0", 2u, false, false},
        {"the route leads to an interface not in the list", "10.211.1.50", "255.255.255.0", 7u, false, false},
        {"no route at all", "10.211.1.50", "255.255.255.0", std::nullopt, false, false},
        {"no interfaces known: everything counts as near", "10.211.2.50", "255.255.255.0", 2u, true, true},
    };
    for (const Case& c : cases) {
        ScriptedNetwork net;
        net.route = c.route;
        if (c.no_adapters) net.interfaces.clear();
        // The gate is given the network before refresh_adapters, so the adapters it reads reflect
        // the changes this case made to route and interfaces.
        ReachabilityGate gate(net);
        gate.refresh_adapters();
        EXPECT_EQ(gate.same_subnet(device(c.device, c.mask)), c.expected) << c.what;
    }
}

TEST(Reachability, CandidateWalk) {
    struct Case {
        const char* what;
        const char* device;
        const char* mask;
        std::vector<const char*> skip;
        std::vector<const char*> first; // the first candidates, in order
        std::size_t count;              // how many there are in all
    };
    const Case cases[] = {
        {"a /24 from the top host down; .255, .254 and below .2 never",
         "10.211.2.50",
         "255.255.255.0",
         {},
         {"10.211.2.253", "10.211.2.252", "10.211.2.251"},
         64},
        {"the device's own address and the workstation's are passed over",
         "10.211.2.252",
         "255.255.255.0",
         {"10.211.2.253"},
         {"10.211.2.251", "10.211.2.250"},
         64},
        {"a /30 leaves nothing", "10.211.2.49", "255.255.255.252", {}, {}, 0},
        {"a /29: hosts 5 down to 2 (the top host 6 is left out, as .254 of a /24)",
         "10.211.2.49",
         "255.255.255.248",
         {},
         {"10.211.2.53", "10.211.2.52", "10.211.2.51", "10.211.2.50"},
         4},
        {"a /16: addresses with an octet 255 are skipped",
         "10.211.2.50",
         "255.255.0.0",
         {},
         {"10.211.254.254", "10.211.254.253"},
         64},
        {"a /31 is refused", "10.211.2.50", "255.255.255.254", {}, {}, 0},
        {"a /32 is refused", "10.211.2.50", "255.255.255.255", {}, {}, 0},
        {"a /7 is refused", "10.211.2.50", "254.0.0.0", {}, {}, 0},
        {"a mask with holes is refused", "10.211.2.50", "255.0.255.0", {}, {}, 0},
    };
    // Every case also checks that no candidate has an octet of 255 and that none equals the
    // device's own address.
    for (const Case& c : cases) {
        std::vector<Ipv4> skip;
        for (const char* s : c.skip)
            skip.push_back(ip(s));
        const auto got = candidate_addresses(ip(c.device), ip(c.mask), skip);
        EXPECT_EQ(got.size(), c.count) << c.what;
        for (std::size_t i = 0; i < c.first.size() && i < got.size(); ++i)
            EXPECT_EQ(format_ipv4(got[i]), c.first[i]) << c.what << " #" << i;
        for (const Ipv4 a : got) {
            const auto o = ipv4_octets(a);
            EXPECT_EQ(std::count(o.begin(), o.end(), 255), 0) << c.what;
            EXPECT_NE(a, ip(c.device)) << c.what;
        }
    }
    // The /16 walk goes through x.x.254.0 (a host there) and passes over x.x.253.255.
    const auto wide = candidate_addresses(ip("10.211.2.50"), ip("255.255.0.0"), {}, 300);
    EXPECT_EQ(format_ipv4(wide[254]), "10.211.254.0");
    EXPECT_EQ(format_ipv4(wide[255]), "10.211.253.254");
}

TEST(Reachability, EnsureReachableWalksAndAdds) {
    using K = GateOutcome::Kind;
    const ArpAnswer other{ArpAnswer::Kind::answered, kOtherMac};
    const ArpAnswer own{ArpAnswer::Kind::answered, kOwnMac};
    const ArpAnswer failed{ArpAnswer::Kind::failed, {}};
    struct Case {
        const char* what;
        std::map<Ipv4, ArpAnswer> arp;
        std::map<Ipv4, AddResult> add;
        std::set<Ipv4> vanish;
        K kind;
        const char* address; // the address kept, when one is
        std::vector<const char*> removed;
        const char* message; // what the operator is told; null: nothing
    };
    // The removed column lists only the addresses removed during the walk; an address that
    // vanished after being added is the only case that removes one.
    const Case cases[] = {
        {"nothing answers: the top host", {}, {}, {}, K::added, "10.211.2.253", {}, nullptr},
        {"in use by another host: the next one",
         {{ip("10.211.2.253"), other}, {ip("10.211.2.252"), other}},
         {},
         {},
         K::added,
         "10.211.2.251",
         {},
         nullptr},
        {"a failed probe: the next one",
         {{ip("10.211.2.253"), failed}},
         {},
         {},
         K::added,
         "10.211.2.252",
         {},
         nullptr},
        {"answered on the workstation's behalf: the warning, nothing added",
         {{ip("10.211.2.253"), other}, {ip("10.211.2.252"), own}},
         {},
         {},
         K::reserved_by_gateway,
         "10.211.2.252",
         {},
         reach_text::reserved_by_gateway},
        {"the address exists already",
         {},
         {{ip("10.211.2.253"), AddResult::exists}},
         {},
         K::already_present,
         "10.211.2.253",
         {},
         nullptr},
        {"an add that fails: the next one",
         {},
         {{ip("10.211.2.253"), AddResult::failed}},
         {},
         K::added,
         "10.211.2.252",
         {},
         nullptr},
        {"added but not there: deleted again, the next one",
         {},
         {},
         {ip("10.211.2.253")},
         K::added,
         "10.211.2.252",
         {"10.211.2.253"},
         nullptr},
        {"no permission: said once",
         {},
         {{ip("10.211.2.253"), AddResult::not_permitted}},
         {},
         K::not_permitted,
         nullptr,
         {},
         reach_text::not_permitted},
    };
    for (const Case& c : cases) {
        ScriptedNetwork net;
        net.arp = c.arp;
        net.add_results = c.add;
        net.vanish = c.vanish;
        nw::testing::ScriptedOperator op;
        ReachabilityGate gate(net);
        gate.refresh_adapters();
        // Passing the scripted operator collects every message the gate shows, so each case can
        // check that exactly one message, or none, was shown.
        const GateOutcome g = gate.ensure_reachable(device("10.211.2.50", "255.255.255.0"), &op);
        EXPECT_EQ(g.kind, c.kind) << c.what;
        if (c.address) {
            EXPECT_EQ(format_ipv4(g.address), c.address) << c.what;
        }
        std::vector<std::string> removed;
        for (const Ipv4 a : net.removed)
            removed.push_back(format_ipv4(a));
        EXPECT_EQ(removed, std::vector<std::string>(c.removed.begin(), c.removed.end())) << c.what;
        if (c.message) {
            ASSERT_EQ(op.shown.size(), 1u) << c.what;
            EXPECT_EQ(op.shown[0].format, c.message) << c.what;
        } else {
            EXPECT_TRUE(op.shown.empty()) << c.what;
        }
        // Only an added outcome leaves one temporary address behind; warnings, existing addresses
        // and refusals leave none.
        const bool kept = c.kind == K::added;
        EXPECT_EQ(gate.temporary_addresses().size(), kept ? 1u : 0u) << c.what;
        if (c.kind == K::reserved_by_gateway) {
            EXPECT_EQ(net.forgotten, std::vector<Ipv4>{ip("10.211.2.252")});
            // The network is named, not the candidate.
            EXPECT_NE(op.shown[0].text.find("10.211.2.0 seems"), std::string::npos) << op.shown[0].text;
        }
    }
}

// Each refused mask must end the walk before any ARP probe, with exactly one message: the /31 and
// /32 masks get the too-narrow text, and /7 and /0 get the too-wide one.
TEST(Reachability, RefusedMasksAndNoRoute) {
    for (const char* mask : {"255.255.255.254", "255.255.255.255", "254.0.0.0", "0.0.0.0"}) {
        ScriptedNetwork net;
        nw::testing::ScriptedOperator op;
        ReachabilityGate gate(net);
        gate.refresh_adapters();
        const GateOutcome g = gate.ensure_reachable(device("10.211.2.50", mask), &op);
        EXPECT_EQ(g.kind, GateOutcome::Kind::mask_refused) << mask;
        EXPECT_TRUE(net.probed.empty()) << mask;
        ASSERT_EQ(op.shown.size(), 1u) << mask;
        const bool narrow = std::string(mask).starts_with("255.255.255.25");
        EXPECT_EQ(op.shown[0].format, narrow ? reach_text::mask_too_narrow : reach_text::mask_too_wide)
            << mask;
    }
    // With no route, the gate cannot pick an interface, and the outcome is no_interface.
    ScriptedNetwork net;
    net.route = std::nullopt;
    ReachabilityGate gate(net);
    gate.refresh_adapters();
    EXPECT_EQ(gate.ensure_reachable(device("10.211.2.50", "255.255.255.0")).kind,
              GateOutcome::Kind::no_interface);
    // A list that cannot be read back ends it.
    ScriptedNetwork unreadable;
    // The add succeeds, but reading the list back fails, which stops the gate with
    // address_list_failed.
    unreadable.addresses_unreadable = true;
    ReachabilityGate gate2(unreadable);
    gate2.refresh_adapters();
    EXPECT_EQ(gate2.ensure_reachable(device("10.211.2.50", "255.255.255.0")).kind,
              GateOutcome::Kind::address_list_failed);
}

TEST(Reachability, PassDependsOnTheSearchType) {
    ScriptedNetwork net;
    ReachabilityGate gate(net);
    const DeviceRecord far = device("10.211.2.50", "255.255.255.0");
    EXPECT_TRUE(gate.pass(far, false));
    EXPECT_TRUE(net.added.empty());
    EXPECT_TRUE(gate.pass(device("10.211.1.50", "255.255.255.0"), true));
    EXPECT_TRUE(net.added.empty());
    EXPECT_TRUE(gate.pass(far, true));
    EXPECT_EQ(net.added, std::vector<Ipv4>{ip("10.211.2.253")});
    // The second time the device is in a subnet of the interface: nothing more is added.
    EXPECT_TRUE(gate.pass(far, true));
    EXPECT_EQ(net.added.size(), 1u);
}

TEST(Reachability, AddedAddressesGoAtTheEndAndAfterACrash) {
    // The process id in the file name keeps ledgers from different test processes apart, and the
    // remove clears one left by an earlier run.
    const auto ledger = std::filesystem::temp_directory_path() / ("nw-ledger-" + std::to_string(::getpid()));
    std::filesystem::remove(ledger);
    ScriptedNetwork net;
    {
        ReachabilityGate gate(net);
        gate.set_ledger(ledger.string());
        gate.refresh_adapters();
        ASSERT_TRUE(gate.ensure_reachable(device("10.211.2.50", "255.255.255.0")).reachable());
        std::ifstream in(ledger);
        std::string line;
        std::getline(in, line);
        // The ledger line holds the interface name and the address with its prefix length.
        EXPECT_EQ(line, "eth0 10.211.2.253/24");
        // The run ends without removing it (a crash).
    }
    // Destroying the gate does not remove the address; the ledger entry stays so that a later
    // remove_leftovers can find it.
    EXPECT_TRUE(net.removed.empty());
    // A line for an address that is no longer there, and garbage, are left alone.
    std::ofstream(ledger, std::ios::app)
        << "eth0 10.211.9.9/24\nnot a line\neth9 10.211.2.253/24\neth0 10.211.2.1/40\n";
    ReachabilityGate next(net);
    next.set_ledger(ledger.string());
    // Only the first line's address is removed, and the call returns 1; the ledger file is deleted
    // afterwards.
    EXPECT_EQ(next.remove_leftovers(), 1);
    EXPECT_EQ(net.removed, std::vector<Ipv4>{ip("10.211.2.253")});
    EXPECT_FALSE(std::filesystem::exists(ledger));

    // Removal at the end of a run.
    next.refresh_adapters();
    ASSERT_TRUE(next.ensure_reachable(device("10.211.3.50", "255.255.255.0")).reachable());
    EXPECT_TRUE(std::filesystem::exists(ledger));
    next.remove_temporary_addresses();
    EXPECT_EQ(net.removed.back(), ip("10.211.3.253"));
    EXPECT_TRUE(next.temporary_addresses().empty());
    EXPECT_FALSE(std::filesystem::exists(ledger));
}

// The probe packet is compared byte for byte; then a reply built from it is tested for the MAC it
// claims.
TEST(ArpProbe, RequestAndClaims) {
    const ArpPacket p = build_arp_probe(kOwnMac, ip("10.211.2.253"));
    const ArpPacket expected = {0x00, 0x01, 0x08, 0x00, 6, 4, 0x00, 0x01, 0x02, 0, 0,  0,   0, 0x01,
                                0,    0,    0,    0,    0, 0, 0,    0,    0,    0, 10, 211, 2, 253};
    EXPECT_EQ(p, expected);
    // A reply from the holder of the address names its MAC.
    ArpPacket reply = p;
    reply[7] = 2;
    std::copy(kOtherMac.begin(), kOtherMac.end(), reply.begin() + 8);
    const Ipv4 target = ip("10.211.2.253");
    std::memcpy(&reply[14], &target, 4);
    EXPECT_EQ(arp_claim(reply.data(), reply.size(), target), kOtherMac);
    // Our own probe (sender 0.0.0.0), another address, a short or foreign packet: no claim.
    EXPECT_EQ(arp_claim(p.data(), p.size(), target), std::nullopt);
    EXPECT_EQ(arp_claim(reply.data(), reply.size(), ip("10.211.2.252")), std::nullopt);
    // Twenty-seven bytes is one short of the 28-byte packet, and a short packet yields no claim.
    EXPECT_EQ(arp_claim(reply.data(), 27, target), std::nullopt);
    ArpPacket other_protocol = reply;
    // Changing this byte makes the packet name another protocol, so arp_claim must refuse it even
    // though the rest matches.
    other_protocol[3] = 0x06;
    EXPECT_EQ(arp_claim(other_protocol.data(), other_protocol.size(), target), std::nullopt);
    // A null buffer with a normal length gives no claim.
    EXPECT_EQ(arp_claim(nullptr, 28, target), std::nullopt);
}

} // namespace
