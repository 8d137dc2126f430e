// The gate's view of the system: netlink for interfaces, routes and addresses, a packet socket
// for ARP.
#include "platform/arp_probe.h"
#include "platform/netlink.h"
#include "tools/reachability.h"

namespace nw {

namespace {

// Each override maps to one platform netlink or ARP helper and translates that helper's result
// types into the gate's types.
class SystemGateNetwork : public GateNetwork {
  public:
    // Loopback interfaces are left out, so the gate never picks one. Each prefix length is turned
    // into a mask, and a failed listing gives an empty vector.
    std::vector<Adapter> adapters() override {
        std::vector<Adapter> out;
        const auto interfaces = netlink_interfaces();
        if (!interfaces) return out;
        for (const NetlinkInterface& i : *interfaces) {
            if (i.loopback) continue;
            Adapter a;
            a.index = i.index;
            a.name = i.name;
            a.mac = i.mac;
            for (const NetlinkAddress& x : i.addresses)
                a.addresses.push_back({x.address, prefix_mask(x.prefix)});
            out.push_back(std::move(a));
        }
        return out;
    }
    std::optional<unsigned> best_interface(Ipv4 destination) override {
        return netlink_route_interface(destination);
    }
    // Only `answered` and `silent` are carried over as such; any other probe outcome becomes
    // `failed`, which the gate skips.
    ArpAnswer arp_probe(const Adapter& adapter, Ipv4 target) override {
        const ArpProbeResult r = nw::arp_probe(adapter.index, adapter.mac, target);
        ArpAnswer a;
        a.mac = r.mac;
        a.kind = r.kind == ArpProbeResult::Kind::answered ? ArpAnswer::Kind::answered
                 : r.kind == ArpProbeResult::Kind::silent ? ArpAnswer::Kind::silent
                                                          : ArpAnswer::Kind::failed;
        return a;
    }
    // NetlinkChange::failed, like any value not listed, ends as AddResult::failed, so the gate
    // tries the next candidate.
    AddResult add_address(unsigned index, Ipv4 address, int prefix) override {
        switch (netlink_add_address(index, address, prefix)) {
        case NetlinkChange::done:
            return AddResult::added;
        case NetlinkChange::exists:
            return AddResult::exists;
        case NetlinkChange::not_permitted:
            return AddResult::not_permitted;
        case NetlinkChange::failed:
            break;
        }
        return AddResult::failed;
    }
    // Lists every interface again and keeps the addresses of the one with `index`. An index that
    // has disappeared gives an empty list rather than nothing, so ensure_reachable() sees the
    // candidate as absent.
    std::optional<std::vector<AdapterAddress>> interface_addresses(unsigned index) override {
        const auto interfaces = netlink_interfaces();
        if (!interfaces) return std::nullopt;
        std::vector<AdapterAddress> out;
        for (const NetlinkInterface& i : *interfaces)
            if (i.index == index)
                for (const NetlinkAddress& x : i.addresses)
                    out.push_back({x.address, prefix_mask(x.prefix)});
        return out;
    }
    // Only NetlinkChange::done counts as removed; `exists` or any other outcome gives false.
    bool remove_address(unsigned index, Ipv4 address, int prefix) override {
        return netlink_remove_address(index, address, prefix) == NetlinkChange::done;
    }
    // The helper's result is discarded.
    void forget_neighbour(unsigned index, Ipv4 address) override {
        (void)netlink_forget_neighbour(index, address);
    }
};

} // namespace

// One instance for the whole process, built on the first call.
GateNetwork& system_gate_network() {
    static SystemGateNetwork network;
    return network;
}

} // namespace nw
