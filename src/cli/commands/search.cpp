// nodeweave search: one search cycle through the real endpoint, pipeline and table; prints the
// devices found.
#include "command_set.h"
#include "device_output.h"
#include "exit_codes.h"

#include "discovery/discovery_service.h"
#include "discovery/event_queue.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace nw::cli {

namespace {

struct SearchOptions {
    std::string broadcast;          // --broadcast ADDR
    std::vector<std::string> ips;   // --ip SPEC...
    std::vector<std::string> macs;  // --mac SPEC...
    int rate = 10;                  // --rate N (range sweep, requests per second)
    double wait_seconds = 3.0;      // --wait SECONDS
    std::string sort = "ip";        // --sort KEY
    bool descending = false;
    bool terminal_only = false;
    std::string bind;               // --bind ADDR
    bool json = false;
    bool force = false;             // --force: sweeps above kMaxUnforcedSweep addresses
};

// A sweep of more addresses than this (a /16) is refused unless the operator insists: at the
// highest rate the whole address space would take 50 days.
constexpr std::uint64_t kMaxUnforcedSweep = 65536;

// A rough duration for a message: seconds, minutes, hours or days.
std::string rough_duration(std::uint64_t seconds) {
    if (seconds < 120) return std::to_string(seconds) + " seconds";
    if (seconds < 2 * 3600) return std::to_string(seconds / 60) + " minutes";
    if (seconds < 2 * 86400) return std::to_string(seconds / 3600) + " hours";
    return std::to_string(seconds / 86400) + " days";
}

// The ranges' size against the limits: a refusal (one line) or nothing, with the security
// warning written first when the ranges are wide.
std::string check_sweep(const SearchOptions& o, const SearchCriteria& c, std::ostream& err) {
    if (c.search_type != SearchType::ip || c.ranges.empty()) return {};
    const std::uint64_t addresses = search_request_count(c) - c.singles.size();
    if (addresses > kMaxUnforcedSweep && !o.force)
        return "the ranges cover " + std::to_string(addresses) + " addresses (about " +
               rough_duration(addresses / static_cast<std::uint64_t>(c.range_rate)) + " at --rate " +
               std::to_string(c.range_rate) + "), more than " + std::to_string(kMaxUnforcedSweep) +
               "; add --force to sweep them";
    if (ranges_span(c) > kRangeWarningSpan) err << "nodeweave search: " << kRangeWarningText << '\n';
    return {};
}

// Sends the cycle's requests off the calling thread, so replies are taken in while a long sweep
// is still going; the sweep ends where it got to when the object goes.
class RequestSender {
public:
    explicit RequestSender(DiscoveryService& discovery)
        : total_(discovery.table().criteria().search_type == SearchType::ip
                     ? search_request_count(discovery.table().criteria())
                     : 0),
          thread_([this, &discovery] {
              discovery.send_requests(&cancel_, [this](std::uint64_t sent, std::uint64_t) { sent_ = sent; });
          }) {}
    ~RequestSender() { finish(); }
    RequestSender(const RequestSender&) = delete;
    RequestSender& operator=(const RequestSender&) = delete;

    void finish() {
        cancel_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::uint64_t sent() const { return sent_; }
    std::uint64_t total() const { return total_; }

private:
    std::atomic<bool> cancel_{false};
    std::atomic<std::uint64_t> sent_{0};
    const std::uint64_t total_; // requests of an IP search; 0 for the others, which send one
    std::thread thread_;
};

const std::map<std::string, int> kSortKeys = {
    {"host", SORT_HOST_NAME}, {"host_name", SORT_HOST_NAME}, {"model", SORT_MODEL}, {"ip", SORT_IP},
    {"mac", SORT_MAC},        {"status", SORT_STATUS},       {"kernel", SORT_KERNEL}, {"ap", SORT_AP},
    {"ap_info", SORT_AP},
};

// Builds the search criteria from the options; an error text when they do not make sense.
std::string make_criteria(const SearchOptions& o, SearchCriteria& c, DiscoverySettings& s) {
    const int kinds = !o.broadcast.empty() + !o.ips.empty() + !o.macs.empty();
    if (kinds > 1) return "choose one of --broadcast, --ip and --mac";
    if (o.rate < kMinRangeRate || o.rate > kMaxRangeRate) return "--rate must be an integer between 10 and 1000";
    if (!(o.wait_seconds >= 0) || o.wait_seconds > 3600) return "--wait must be between 0 and 3600 seconds";
    c.range_rate = o.rate;
    c.terminal_only = o.terminal_only;
    if (!o.ips.empty()) {
        c.search_type = SearchType::ip;
        for (const std::string& spec : o.ips) {
            const auto entry = parse_ip_entry(spec);
            if (!entry) return "invalid IP address or range: " + spec;
            if (entry->range) c.ranges.emplace_back(entry->from, entry->to);
            else c.singles.push_back(entry->from);
        }
    } else if (!o.macs.empty()) {
        c.search_type = SearchType::mac;
        for (const std::string& spec : o.macs) {
            const auto entry = parse_mac_entry(spec);
            if (!entry) return "invalid MAC address or range: " + spec;
            if (entry->range) {
                if (c.mac_range) return "only one MAC range can be given";
                c.mac_range = true;
                c.mac_from = entry->from;
                c.mac_to = entry->to;
            } else {
                c.macs.push_back(entry->from);
            }
        }
        if (c.mac_range && !c.macs.empty()) return "give either MAC addresses or one MAC range, not both";
    } else {
        c.search_type = SearchType::broadcast;
        if (!o.broadcast.empty()) {
            const auto ip = parse_ipv4(o.broadcast);
            if (!ip) return "invalid broadcast address: " + o.broadcast;
            s.broadcast = *ip;
        }
    }
    if (!o.bind.empty()) {
        if (!parse_ipv4(o.bind)) return "invalid bind address: " + o.bind;
        s.nic_selection = 1;
        s.nic_bind_ip = o.bind;
    }
    return {};
}

int run_search(const SearchOptions& options, std::ostream& out, std::ostream& err) {
    DeviceTable table;
    DiscoverySettings settings;
    const std::string problem = make_criteria(options, table.criteria(), settings);
    if (!problem.empty()) {
        err << "nodeweave search: " << problem << '\n';
        return kExitUsage;
    }
    const std::string refusal = check_sweep(options, table.criteria(), err);
    if (!refusal.empty()) {
        err << "nodeweave search: " << refusal << '\n';
        return kExitUsage;
    }
    const auto key = kSortKeys.find(options.sort);
    if (key == kSortKeys.end()) {
        err << "nodeweave search: unknown sort key '" << options.sort
            << "' (host, model, ip, mac, status, kernel, ap)\n";
        return kExitUsage;
    }
    table.set_sort_key(key->second);
    settings.ascending = !options.descending;

    // --wait bounds the whole command, a range sweep included.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(std::lround(options.wait_seconds * 1000)));
    EventQueue events;
    DiscoveryObserver observer;
    DiscoveryService discovery(table, settings, observer, events);
    if (!discovery.ensure_endpoint()) {
        err << "nodeweave search: cannot open UDP port " << settings.port
            << (options.bind.empty() ? std::string() : " on " + options.bind)
            << " (is another copy running? NODEWEAVE_DEBUG=discovery tells more)\n";
        return kExitRefused;
    }
    // start() would send the cycle's requests on this thread, a sweep of minutes before the
    // first reply is read: the requests go from a thread of their own instead.
    discovery.set_search_enabled(false);
    if (!discovery.start()) {
        err << "nodeweave search: cannot create the receive ring\n";
        return kExitRefused;
    }
    discovery.set_search_enabled(true);
    {
        RequestSender sender(discovery);
        events.dispatch_until(discovery, deadline);
        sender.finish();
        if (sender.sent() < sender.total())
            err << "nodeweave search: --wait ended the sweep after " << sender.sent() << " of " << sender.total()
                << " requests\n";
    }
    discovery.stop();
    if (table.dropped_replies() > 0)
        err << "nodeweave search: the list holds " << DeviceTable::kCapacity << " devices; "
            << table.dropped_replies() << " more replies were dropped\n";

    if (options.json) print_device_json(table, settings.ascending, out);
    else if (table.count() > 0) print_device_table(table, settings.ascending, out);
    if (table.count() == 0) {
        err << "nodeweave search: no device answered\n";
        return kExitNotFound;
    }
    return kExitOk;
}

} // namespace

void add_search_command(CommandSet& commands) {
    auto search = std::make_shared<SearchOptions>();
    CLI::App* cmd = commands.app().add_subcommand("search", "Search for devices and print them");
    auto* broadcast = cmd->add_option("--broadcast", search->broadcast, "Broadcast to this address")->type_name("ADDR");
    auto* ip = cmd->add_option("--ip", search->ips, "Unicast to addresses or ranges a.b.c.d~e.f.g.h")
                   ->type_name("SPEC")
                   ->expected(1, -1);
    auto* mac = cmd->add_option("--mac", search->macs,
                                "Keep only these MAC addresses, or one range FROM~TO (limited broadcast)")
                    ->type_name("SPEC")
                    ->expected(1, -1);
    broadcast->excludes(ip)->excludes(mac);
    ip->excludes(mac);
    cmd->add_option("--rate", search->rate, "Unicast requests per second in range sweeps (10..1000)")
        ->capture_default_str();
    cmd->add_option("--wait", search->wait_seconds,
                    "Seconds the whole search takes (0..3600): replies are collected while the requests go "
                    "out, and a range sweep not done by then stops where it got to")
        ->capture_default_str();
    cmd->add_flag("--force", search->force, "Sweep ranges of more than 65536 addresses");
    cmd->add_option("--sort", search->sort, "Sort key: host, model, ip, mac, status, kernel, ap")->capture_default_str();
    cmd->add_flag("--descending", search->descending, "Largest key first");
    cmd->add_flag("--terminal-only", search->terminal_only, "Only devices whose AP information has TerminalSrv");
    cmd->add_option("--bind", search->bind, "Local address to bind UDP 55954 to")->type_name("ADDR");
    cmd->add_flag("--json", search->json, "Print JSON objects keyed by the record's field names");
    commands.add(cmd, [search](const Streams& io) { return run_search(*search, io.out, io.err); });
}

} // namespace nw::cli
