// nodeweave search: one search cycle through the real endpoint, pipeline and table; prints the
// devices found.
#include "command_set.h"
#include "device_output.h"
#include "exit_codes.h"

#include "discovery/discovery_service.h"
#include "discovery/event_queue.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <string>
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
    const auto key = kSortKeys.find(options.sort);
    if (key == kSortKeys.end()) {
        err << "nodeweave search: unknown sort key '" << options.sort
            << "' (host, model, ip, mac, status, kernel, ap)\n";
        return kExitUsage;
    }
    table.set_sort_key(key->second);
    settings.ascending = !options.descending;

    EventQueue events;
    DiscoveryObserver observer;
    DiscoveryService discovery(table, settings, observer, events);
    if (!discovery.ensure_endpoint()) {
        err << "nodeweave search: cannot open UDP port " << settings.port
            << (options.bind.empty() ? std::string() : " on " + options.bind)
            << " (is another copy running? NODEWEAVE_DEBUG=discovery tells more)\n";
        return kExitRefused;
    }
    if (!discovery.start()) {
        err << "nodeweave search: cannot create the receive ring\n";
        return kExitRefused;
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(std::lround(options.wait_seconds * 1000)));
    events.dispatch_until(discovery, deadline);
    discovery.stop();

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
    cmd->add_option("--wait", search->wait_seconds, "Seconds to collect replies (0..3600)")->capture_default_str();
    cmd->add_option("--sort", search->sort, "Sort key: host, model, ip, mac, status, kernel, ap")->capture_default_str();
    cmd->add_flag("--descending", search->descending, "Largest key first");
    cmd->add_flag("--terminal-only", search->terminal_only, "Only devices whose AP information has TerminalSrv");
    cmd->add_option("--bind", search->bind, "Local address to bind UDP 55954 to")->type_name("ADDR");
    cmd->add_flag("--json", search->json, "Print JSON objects keyed by the record's field names");
    commands.add(cmd, [search](const Streams& io) { return run_search(*search, io.out, io.err); });
}

} // namespace nw::cli
