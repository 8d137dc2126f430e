/*
 * Resolves the devices a command names by running a discovery service over a private device table
 * until each name has an answer or the wait ends. find() searches the IP-named devices first and
 * the MAC-named ones second through one service, then keeps exactly one record per name as a
 * target. The service stays open until stop() or destruction.
 */
#include "device_lookup.h"

#include "device_output.h"
#include "exit_codes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>

namespace nw::cli {

namespace {

using Clock = std::chrono::steady_clock;

bool matches(const DeviceRecord& r, const NamedDevice& s) { return s.ip ? r.ip == *s.ip : r.mac == *s.mac; }

// Every table row that answers the name; more than one means two devices share that address or
// MAC.
std::vector<DeviceRecord*> matching(DeviceTable& table, const NamedDevice& s) {
    std::vector<DeviceRecord*> out;
    for (int row = 0; row < table.count(); ++row)
        if (DeviceRecord* r = table.get_item(row, true); r && matches(*r, s)) out.push_back(r);
    return out;
}

} // namespace

DeviceLookup::DeviceLookup() {
    settings_.search_seconds = 0; // no periodic cycle: nothing ages away while a command runs
}

DeviceLookup::~DeviceLookup() { stop(); }

void DeviceLookup::stop() {
    if (service_) service_->stop();
}

std::optional<int> DeviceLookup::find(const std::vector<NamedDevice>& named, const std::string& bind,
                                      double wait_seconds, std::ostream& err, bool keep_going,
                                      const char* ambiguity_hint) {
    if (!bind.empty()) {
        if (!parse_ipv4(bind)) {
            err << "nodeweave: invalid bind address: " << bind << '\n';
            return kExitUsage;
        }
        settings_.nic_selection = 1;
        settings_.nic_bind_ip = bind;
    }
    // service() dereferences this pointer, so it can be used only after find() has passed the bind
    // check.
    service_ = std::make_unique<DiscoveryService>(table_, settings_, observer_, events_);
    if (!service_->ensure_endpoint()) {
        err << "nodeweave: cannot open UDP port " << settings_.port << " (is another copy running?)\n";
        return kExitRefused;
    }
    // One deadline covers both passes: --wait 2.5 gives 2500 ms for the IP and MAC searches
    // together, not 2500 ms each.
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long>(std::lround(wait_seconds * 1000)));
    SearchCriteria& c = table_.criteria();
    bool started = false;
    // Addresses by unicast first, then MACs by one limited broadcast filtered by MAC.
    for (const bool by_ip : {true, false}) {
        std::vector<const NamedDevice*> part;
        for (const NamedDevice& s : named)
            if (s.ip.has_value() == by_ip) part.push_back(&s);
        if (part.empty()) continue;
        c.search_type = by_ip ? (broadcast_for_addresses_ ? SearchType::broadcast : SearchType::ip) : SearchType::mac;
        c.singles.clear();
        c.macs.clear();
        for (const NamedDevice* s : part) {
            if (by_ip) c.singles.push_back(*s->ip);
            else c.macs.push_back(*s->mac);
        }
        // The first pass that has names starts the service; the second pass only resends requests
        // with the criteria just rewritten.
        if (!started) {
            if (!service_->start()) {
                err << "nodeweave: cannot create the receive ring\n";
                return kExitRefused;
            }
            started = true;
        } else {
            service_->send_requests();
        }
        const auto all_found = [&] {
            for (const NamedDevice* s : part)
                if (matching(table_, *s).empty()) return false;
            return true;
        };
        // Waits until each name of this pass has a record or the deadline passes. If all answered,
        // it keeps dispatching for kDuplicateGrace, cut at the deadline, so a second device with
        // the same name is recorded.
        if (!all_found()) events_.dispatch_until(*service_, deadline, all_found);
        if (all_found()) events_.dispatch_until(*service_, std::min(deadline, Clock::now() + kDuplicateGrace));
    }
    for (const NamedDevice& s : named) {
        const auto found = matching(table_, s);
        if (found.empty()) {
            err << "nodeweave: no device answered at " << s.text << '\n';
            if (!keep_going) return kExitNotFound;
            ++missing_;
            continue;
        }
        if (found.size() > 1) {
            err << "nodeweave: " << found.size() << " devices answer at " << s.text << ":";
            for (const DeviceRecord* r : found) err << ' ' << describe_device(*r) << ';';
            if (ambiguity_hint) err << ' ' << ambiguity_hint << '\n';
            else err << " name one by its " << (s.ip ? "MAC" : "IP") << " address\n";
            return kExitUsage;
        }
        // A device named twice, say by IP and by MAC, becomes one target, kept in the order it was
        // first named.
        if (std::find(targets_.begin(), targets_.end(), found[0]) == targets_.end()) targets_.push_back(found[0]);
    }
    // The list can be empty here only with keep_going, when no name answered.
    if (targets_.empty()) return kExitNotFound;
    return std::nullopt;
}

} // namespace nw::cli
