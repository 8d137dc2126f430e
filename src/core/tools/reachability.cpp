/*
 * Gives the workstation a temporary IPv4 address inside the subnet of a device found by broadcast,
 * so that the device can be reached, and takes such addresses off again. pass() refreshes the
 * interface snapshot and calls ensure_reachable() only for a broadcast search whose device lies
 * outside the subnets of the interface routed towards it. ensure_reachable() checks the mask,
 * finds that interface, probes candidate_addresses() one by one with ARP, adds the first silent
 * one and confirms it by reading the interface's addresses back. Each address it adds is kept in
 * temporary_ and mirrored to the ledger file, which remove_temporary_addresses() and, on a later
 * start, remove_leftovers() use to delete it. All system access goes through the GateNetwork given
 * to the gate.
 */
#include "tools/reachability.h"

#include "commands/operator.h"
#include "platform/log.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace nw {

namespace {

// The four octets as decimal strings, in order; these fill the four %d of an operator text.
std::vector<std::string> octet_args(Ipv4 ip) {
    std::vector<std::string> out;
    for (const std::uint8_t o : ipv4_octets(ip))
        out.push_back(std::to_string(o));
    return out;
}

// Eight arguments, the octets of `a` followed by those of `b`, for the texts that name a device
// address and then its mask.
std::vector<std::string> two_addresses(Ipv4 a, Ipv4 b) {
    std::vector<std::string> out = octet_args(a);
    for (std::string& s : octet_args(b))
        out.push_back(std::move(s));
    return out;
}

// True when any of the four octets is 255; candidate_addresses() passes such an address over.
bool has_octet_255(Ipv4 ip) {
    const auto o = ipv4_octets(ip);
    return std::find(o.begin(), o.end(), 255) != o.end();
}

} // namespace

std::optional<int> mask_prefix(Ipv4 mask) {
    const std::uint32_t m = ipv4_host(mask);
    const std::uint32_t inverted = ~m;
    // Contiguous: the inverted mask is 2^k - 1.
    if ((inverted & (inverted + 1)) != 0) return std::nullopt;
    int prefix = 0;
    // `bit != 0` ends the loop after 32 bits when the mask is 255.255.255.255.
    for (std::uint32_t bit = 0x80000000u; bit != 0 && (m & bit) != 0; bit >>= 1)
        ++prefix;
    return prefix;
}

// A mask with holes has no prefix and is refused; mask 0 gives prefix 0 and is refused by the
// lower bound.
bool mask_usable(Ipv4 mask) {
    const auto prefix = mask_prefix(mask);
    return prefix && *prefix >= 8 && *prefix <= 30;
}

std::vector<Ipv4> candidate_addresses(Ipv4 device, Ipv4 mask, const std::vector<Ipv4>& skip,
                                      std::size_t limit) {
    std::vector<Ipv4> out;
    if (!mask_usable(mask)) return out;
    const std::uint32_t net = ipv4_host(device) & ipv4_host(mask);
    const std::uint32_t hosts = ~ipv4_host(mask);
    for (std::uint32_t h = hosts - 2; h >= 2 && out.size() < limit; --h) {
        const Ipv4 candidate = ipv4_from_host(net | h);
        // In a /16 this skips every x.y.255.z and every x.y.z.255 address, as well as the device's
        // own address.
        if (has_octet_255(candidate) || candidate == device) continue;
        if (std::find(skip.begin(), skip.end(), candidate) != skip.end()) continue;
        out.push_back(candidate);
    }
    return out;
}

ReachabilityGate::~ReachabilityGate() = default;

// adapters_ is the snapshot that same_subnet(), ensure_reachable() and remove_leftovers() look
// interfaces up in. It is empty when the system could not list them.
void ReachabilityGate::refresh_adapters() {
    adapters_ = network_.adapters();
}

bool ReachabilityGate::same_subnet(const DeviceRecord& device) {
    if (adapters_.empty()) return true;
    const std::uint32_t net = ipv4_host(device.ip) & ipv4_host(device.netmask);
    const auto index = network_.best_interface(device.ip);
    if (!index) return false;
    const auto adapter =
        std::find_if(adapters_.begin(), adapters_.end(), [&](const Adapter& a) { return a.index == *index; });
    if (adapter == adapters_.end()) return false;
    return std::any_of(adapter->addresses.begin(), adapter->addresses.end(), [&](const AdapterAddress& a) {
        return (ipv4_host(a.address) & ipv4_host(a.mask)) == net;
    });
}

GateOutcome ReachabilityGate::ensure_reachable(const DeviceRecord& device, Operator* op) {
    GateOutcome outcome;
    const auto say = [op](const OperatorText& text) {
        if (op) op->message(text, MessageKind::warning);
    };
    // The prefix is taken before the check so the message can tell /31 and /32 (mask_too_narrow)
    // from the rest. A mask with holes has no prefix and gets mask_too_wide.
    const auto prefix = mask_prefix(device.netmask);
    if (!mask_usable(device.netmask)) {
        // /31 and /32 leave no host number of ours; a very short mask would mean millions of probes.
        say({prefix && *prefix > 30 ? reach_text::mask_too_narrow : reach_text::mask_too_wide,
             two_addresses(device.ip, device.netmask)});
        outcome.kind = GateOutcome::Kind::mask_refused;
        return outcome;
    }
    // Uses the snapshot from the last refresh_adapters(). A routed index missing from that
    // snapshot ends as no_interface, just like a missing route.
    const auto index = network_.best_interface(device.ip);
    const auto adapter = index ? std::find_if(adapters_.begin(), adapters_.end(),
                                              [&](const Adapter& a) { return a.index == *index; })
                               : adapters_.end();
    if (adapter == adapters_.end()) {
        outcome.kind = GateOutcome::Kind::no_interface;
        return outcome;
    }
    outcome.interface_name = adapter->name;

    // The workstation's own addresses on that interface, each with the interface's MAC: an
    // answer from that MAC for a candidate is an answer on the workstation's behalf.
    std::vector<Ipv4> own;
    for (const AdapterAddress& a : adapter->addresses)
        own.push_back(a.address);
    const MacAddress own_mac = adapter->mac;

    // The interface's own addresses go in as `skip`, so they are never probed.
    for (const Ipv4 candidate : candidate_addresses(device.ip, device.netmask, own)) {
        const ArpAnswer answer = network_.arp_probe(*adapter, candidate);
        // A failed probe moves on to the next candidate; a silent one falls through to the add
        // below.
        if (answer.kind == ArpAnswer::Kind::failed) continue;
        if (answer.kind == ArpAnswer::Kind::answered) {
            if (answer.mac != own_mac) continue; // in use by another host
            // The answer names the workstation's own MAC. The gate drops the cached neighbour
            // entry and stops with reserved_by_gateway, which reachable() counts as not reachable.
            // The warning names the network, for example 192.168.5.0.
            network_.forget_neighbour(adapter->index, candidate);
            const Ipv4 net = ipv4_from_host(ipv4_host(device.ip) & ipv4_host(device.netmask));
            say({reach_text::reserved_by_gateway, octet_args(net)});
            outcome.kind = GateOutcome::Kind::reserved_by_gateway;
            outcome.address = candidate;
            return outcome;
        }
        // `*prefix` is set here, because mask_usable() passed above.
        switch (network_.add_address(adapter->index, candidate, *prefix)) {
        // The address is counted as reachable but is not put in temporary_, so it is neither
        // removed later nor written to the ledger.
        case AddResult::exists:
            outcome.kind = GateOutcome::Kind::already_present;
            outcome.address = candidate;
            return outcome;
        // Ends the whole walk instead of trying further candidates.
        case AddResult::not_permitted:
            say({reach_text::not_permitted, octet_args(device.ip)});
            outcome.kind = GateOutcome::Kind::not_permitted;
            return outcome;
        case AddResult::failed:
            continue;
        case AddResult::added:
            break;
        }
        // The address is read back to confirm the add. If it is absent, it is removed again and
        // the next candidate is tried.
        const auto now = network_.interface_addresses(adapter->index);
        if (!now) {
            outcome.kind = GateOutcome::Kind::address_list_failed;
            return outcome;
        }
        const bool present = std::any_of(now->begin(), now->end(),
                                         [&](const AdapterAddress& a) { return a.address == candidate; });
        if (!present) {
            (void)network_.remove_address(adapter->index, candidate, *prefix);
            continue;
        }
        // The entry is recorded before the ledger is written, so the file lists it from now on.
        temporary_.push_back({adapter->index, adapter->name, candidate, *prefix});
        write_ledger();
        log_line(LogCategory::tools, "added %s/%d on %s for %s", format_ipv4(candidate).c_str(), *prefix,
                 adapter->name.c_str(), format_ipv4(device.ip).c_str());
        outcome.kind = GateOutcome::Kind::added;
        outcome.address = candidate;
        return outcome;
    }
    outcome.kind = GateOutcome::Kind::no_candidate;
    return outcome;
}

// Without a broadcast search every device passes. The snapshot is refreshed first, because both
// same_subnet() and ensure_reachable() read it.
bool ReachabilityGate::pass(const DeviceRecord& device, bool broadcast_search, Operator* op) {
    refresh_adapters();
    if (!broadcast_search || same_subnet(device)) return true;
    return ensure_reachable(device, op).reachable();
}

// Addresses that could not be removed are logged and still dropped from the list. The empty list
// then makes write_ledger() delete the file.
void ReachabilityGate::remove_temporary_addresses() {
    for (const TemporaryAddress& t : temporary_) {
        const bool removed = network_.remove_address(t.index, t.address, t.prefix);
        log_line(LogCategory::tools, "%s %s/%d on %s", removed ? "removed" : "could not remove",
                 format_ipv4(t.address).c_str(), t.prefix, t.interface_name.c_str());
    }
    temporary_.clear();
    write_ledger();
}

// One line per address: "interface-name address/prefix". The name, not the index, identifies the
// interface across runs (an index can be given to another interface after a change).
void ReachabilityGate::write_ledger() const {
    // With no ledger path set, nothing is written.
    if (ledger_.empty()) return;
    std::error_code ec;
    // With no addresses left, the file is deleted rather than kept empty.
    if (temporary_.empty()) {
        std::filesystem::remove(ledger_, ec);
        return;
    }
    std::filesystem::create_directories(std::filesystem::path(ledger_).parent_path(), ec);
    // The lines go to a .tmp file that is renamed over the ledger, so a reader sees either the old
    // file or the complete new one. On a stream error the function returns before the rename, and
    // the old ledger stays as it was.
    const std::string tmp = ledger_ + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        for (const TemporaryAddress& t : temporary_)
            out << t.interface_name << ' ' << format_ipv4(t.address) << '/' << t.prefix << '\n';
        if (!out) return;
    }
    std::filesystem::rename(tmp, ledger_, ec);
}

int ReachabilityGate::remove_leftovers() {
    if (ledger_.empty()) return 0;
    std::ifstream in(ledger_);
    if (!in) return 0;
    refresh_adapters();
    int removed = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name, cidr;
        if (!(fields >> name >> cidr)) continue;
        const std::size_t slash = cidr.find('/');
        if (slash == std::string::npos) continue;
        const auto address = parse_ipv4(std::string_view(cidr).substr(0, slash));
        const int prefix = std::atoi(cidr.c_str() + slash + 1);
        if (!address || prefix < 8 || prefix > 30) continue;
        // Only an address still on the interface of that name: nothing else is touched.
        for (const Adapter& a : adapters_) {
            if (a.name != name) continue;
            const bool there = std::any_of(a.addresses.begin(), a.addresses.end(),
                                           [&](const AdapterAddress& x) { return x.address == *address; });
            if (there && network_.remove_address(a.index, *address, prefix)) ++removed;
        }
    }
    // The file is closed before it is deleted or rewritten.
    in.close();
    std::error_code ec;
    // Addresses this gate added since stay listed.
    if (temporary_.empty())
        std::filesystem::remove(ledger_, ec);
    else
        write_ledger();
    return removed;
}

// Returns an empty path when XDG_RUNTIME_DIR, XDG_STATE_HOME and HOME are all unset or empty,
// which leaves the gate without a ledger.
std::string default_ledger_path() {
    namespace fs = std::filesystem;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return (fs::path(runtime) / "nodeweave" / "temporary-addresses").string();
    fs::path state;
    if (const char* s = std::getenv("XDG_STATE_HOME"); s && *s)
        state = s;
    else if (const char* home = std::getenv("HOME"); home && *home)
        state = fs::path(home) / ".local" / "state";
    else
        return {};
    return (state / "nodeweave" / "temporary-addresses").string();
}

ReachabilityGate& system_reachability_gate() {
    // Function-local static initialisation runs this only on the first call. The object is
    // allocated and not deleted here. Leftovers are removed before the gate is first returned, so
    // before it adds any address of its own.
    static ReachabilityGate* gate = [] {
        auto* g = new ReachabilityGate(system_gate_network());
        g->set_ledger(default_ledger_path());
        (void)g->remove_leftovers();
        return g;
    }();
    return *gate;
}

} // namespace nw
