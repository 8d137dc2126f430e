// The subnet-reachability gate: before a command talks to a device found by broadcast in another
// IP subnet, the workstation takes a temporary extra address inside the device's subnet on the
// interface that leads to it, a free one found by ARP probing from the top of the host range down.
// The addresses this run added are removed again when it ends; they are also written to a ledger
// so that the next start removes what a crashed run left behind.
#pragma once

#include "common/address.h"
#include "discovery/device_record.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nw {

class Operator;

namespace reach_text {
inline constexpr const char* reserved_by_gateway =
    "Warning -- the network segment %0d.%0d.%0d.%0d seems to be reserved by Gateway. (such as VPN "
    "configuration)\nRecommend to isolate Gateway to use this feature!\n";
inline constexpr const char* mask_too_narrow = "The device %d.%d.%d.%d has the netmask %d.%d.%d.%d: its "
                                               "subnet leaves no address for this computer, so it "
                                               "cannot be reached from here.";
inline constexpr const char* mask_too_wide = "The device %d.%d.%d.%d has the netmask %d.%d.%d.%d: its subnet "
                                             "is too large to look for a free address in, "
                                             "so it cannot be reached from here.";
inline constexpr const char* not_permitted =
    "This computer's address in the subnet of the device %d.%d.%d.%d could not be added: the program is not "
    "allowed to change network addresses (it needs the CAP_NET_ADMIN capability).";
// Every text of the family, for the check that each has its translation.
inline constexpr const char* all[] = {reserved_by_gateway, mask_too_narrow, mask_too_wide, not_permitted};
} // namespace reach_text

struct AdapterAddress {
    Ipv4 address = 0;
    Ipv4 mask = 0;
    friend bool operator==(const AdapterAddress&, const AdapterAddress&) = default;
};

// One network interface with its IPv4 addresses.
struct Adapter {
    unsigned index = 0;
    std::string name;
    MacAddress mac = {};
    std::vector<AdapterAddress> addresses;
};

struct ArpAnswer {
    enum class Kind { answered, silent, failed } kind = Kind::silent;
    MacAddress mac = {};
};

enum class AddResult { added, exists, not_permitted, failed };

// What the gate needs of the system. The netlink one is system_gate_network(); tests give tables.
class GateNetwork {
  public:
    virtual ~GateNetwork() = default;
    // Every interface with its IPv4 addresses and masks; empty when they cannot be read.
    virtual std::vector<Adapter> adapters() = 0;
    // The interface the route to `destination` leaves through.
    virtual std::optional<unsigned> best_interface(Ipv4 destination) = 0;
    // Who answers an ARP request for `target` on the interface, waited for within a bound.
    virtual ArpAnswer arp_probe(const Adapter& adapter, Ipv4 target) = 0;
    virtual AddResult add_address(unsigned index, Ipv4 address, int prefix) = 0;
    // The interface's addresses as they are now; nothing when they cannot be read.
    virtual std::optional<std::vector<AdapterAddress>> interface_addresses(unsigned index) = 0;
    virtual bool remove_address(unsigned index, Ipv4 address, int prefix) = 0;
    // Drops the workstation's cached neighbour entry for `address`.
    virtual void forget_neighbour(unsigned index, Ipv4 address) = 0;
};

// The system's network through netlink (libnl-route-3) and a packet socket for ARP.
GateNetwork& system_gate_network();

struct TemporaryAddress {
    unsigned index = 0;
    std::string interface_name;
    Ipv4 address = 0;
    int prefix = 0;
    friend bool operator==(const TemporaryAddress&, const TemporaryAddress&) = default;
};

// How ensure_reachable() ended.
struct GateOutcome {
    enum class Kind {
        added,               // a temporary address was added (`address` on `interface_name`)
        already_present,     // the system said the address was there already
        no_interface,        // no route leads to the device
        mask_refused,        // /31, /32, shorter than /8 or not contiguous: said to the operator
        reserved_by_gateway, // a candidate was answered on the workstation's behalf: warned
        not_permitted,       // adding addresses is not allowed to this program: said
        address_list_failed, // the interface's addresses could not be read back
        no_candidate,        // every candidate was in use or failed
    } kind = Kind::no_candidate;
    Ipv4 address = 0;
    std::string interface_name;
    bool reachable() const { return kind == Kind::added || kind == Kind::already_present; }
};

// A host number walk over a subnet: the candidates for a temporary address, best first. From the
// top of the host range down to 2 (the broadcast address and the top host are left out, and .1 and
// .0 too); an address with an octet 255 and the addresses in `skip` are passed over. At most
// `limit` of them: each costs an ARP probe with its wait, and in a large subnet the top addresses
// are as likely to be free as any.
inline constexpr std::size_t kMaxCandidates = 64;
std::vector<Ipv4> candidate_addresses(Ipv4 device, Ipv4 mask, const std::vector<Ipv4>& skip,
                                      std::size_t limit = kMaxCandidates);
// The prefix length of a contiguous mask; nothing for a mask with holes.
std::optional<int> mask_prefix(Ipv4 mask);
// Whether the gate can look for an address in a subnet with this mask: /8 to /30.
bool mask_usable(Ipv4 mask);

class ReachabilityGate {
  public:
    explicit ReachabilityGate(GateNetwork& network) : network_(network) {}
    ~ReachabilityGate();
    ReachabilityGate(const ReachabilityGate&) = delete;
    ReachabilityGate& operator=(const ReachabilityGate&) = delete;

    // Reads the interfaces again (before every use).
    void refresh_adapters();
    const std::vector<Adapter>& adapters() const { return adapters_; }
    // Whether an address of the interface towards the device lies in the device's network; true
    // when no interface is known at all.
    bool same_subnet(const DeviceRecord& device);
    // Adds a temporary address in the device's subnet. The operator (when given) hears the
    // reserved-segment warning and why a mask or a missing permission stops it.
    GateOutcome ensure_reachable(const DeviceRecord& device, Operator* op = nullptr);
    // The gate of a command: with a broadcast search a device outside the workstation's subnets
    // must be made reachable.
    bool pass(const DeviceRecord& device, bool broadcast_search, Operator* op = nullptr);
    // Deletes every address this gate added.
    void remove_temporary_addresses();
    const std::vector<TemporaryAddress>& temporary_addresses() const { return temporary_; }
    // Keeps the added addresses past the gate's end (`nodeweave reach --keep`).
    // They leave the ledger too: whoever keeps them owns them.
    void keep_addresses() {
        temporary_.clear();
        write_ledger();
    }

    // Where added addresses are written down until they are removed; empty: nowhere.
    void set_ledger(std::string path) { ledger_ = std::move(path); }
    // Removes the addresses a ledger lists that are still on their interfaces (left by a run that
    // ended without removing them), and empties it. The count removed.
    int remove_leftovers();

  private:
    void write_ledger() const;

    GateNetwork& network_;
    std::vector<Adapter> adapters_;
    std::vector<TemporaryAddress> temporary_;
    std::string ledger_;
};

// The gate of the programs, over the system's network, with its ledger in the user's runtime or
// state directory. Its leftovers are removed when it is first asked for.
ReachabilityGate& system_reachability_gate();
// The ledger file: $XDG_RUNTIME_DIR/nodeweave/temporary-addresses, else under $XDG_STATE_HOME or
// ~/.local/state.
std::string default_ledger_path();

} // namespace nw
