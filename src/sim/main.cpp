// nodeweave-sim: a simulated fleet of device servers answering the UDP management protocol.
//
//   nodeweave-sim --fleet FILE [--record FILE] [--control PATH] [--ready FILE] [--iface DEV] ...
//   nodeweave-sim --list-addresses FILE
//   nodeweave-sim --generate N --base-ip A [--out FILE]

#include "fleet.h"
#include "fleet_server.h"
#include "server_loop.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>

using namespace nw;
using namespace nw::sim;

namespace {

// Prints each address of the loaded fleet on its own line. The status is 1 only when standard
// output cannot be flushed, so a closed or full pipe shows as a failure.
int list_addresses(const std::string& path) {
    const Fleet fleet = load_fleet(path);
    for (Ipv4 ip : fleet_addresses(fleet)) std::printf("%s\n", format_ipv4(ip).c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The JSON is indented by two spaces with a trailing newline. An empty out path or "-" sends it to
// standard output.
int generate(std::size_t count, const std::string& base_text, const std::string& out_path) {
    const auto base = parse_ipv4(base_text);
    if (!base) throw FleetError("--base-ip: not a dotted IPv4 address: " + base_text);
    const std::string text = generate_fleet(count, *base).dump(2) + "\n";
    if (out_path.empty() || out_path == "-") {
        std::cout << text;
        return std::cout.flush() ? 0 : 1;
    }
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out << text;
    // close flushes the buffer, so a failed write shows in the stream state checked next.
    out.close();
    if (!out) {
        std::fprintf(stderr, "nodeweave-sim: cannot write %s\n", out_path.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Simulated fleet of Nodeweave device servers (UDP management protocol, port 55954)"};
    // bind_text defaults to the wildcard address and is parsed only when a fleet is served.
    std::string fleet_path, list_path, base_ip, out_path, bind_text = "0.0.0.0";
    std::size_t generate_count = 0;
    // The serving options write straight into these LoopOptions fields, which run_fleet later
    // reads.
    LoopOptions o;
    bool die_with_parent = false;

    auto* fleet_opt = app.add_option("--fleet", fleet_path, "fleet file (JSON) to serve");
    auto* list_opt = app.add_option("--list-addresses", list_path,
                                    "print every address the fleet's devices use, one per line, and exit");
    auto* gen_opt = app.add_option("--generate", generate_count,
                                   "write a fleet of N devices with consecutive addresses and MACs, and exit");
    app.add_option("--base-ip", base_ip, "first address of a generated fleet (198.18.0.0/15)");
    app.add_option("--out", out_path, "file for the generated fleet (default: standard output)");
    app.add_option("--record", o.record_path, "append one JSON line per received datagram");
    app.add_option("--control", o.control_path, "UNIX stream socket path for control commands");
    app.add_option("--ready", o.ready_path, "file written once the sockets are open");
    app.add_option("--iface", o.iface, "interface that receives addresses taken by network-set requests");
    app.add_option("--bind", bind_text, "local address to bind (default 0.0.0.0)");
    app.add_option("--port", o.port, "UDP port (default 55954)");
    // Accepts 0 to one week, in seconds.
    app.add_option("--max-seconds", o.max_seconds, "stop after this many seconds (0: run until signalled)")
        ->check(CLI::Range(0, 7 * 24 * 3600));
    app.add_flag("--die-with-parent", die_with_parent, "stop when the starting process ends");
    bool no_tcp = false;
    app.add_flag("--no-tcp", no_tcp, "serve only the UDP side (no configuration listeners)");
    app.add_flag("--any-netns", o.any_netns,
                 "serve even outside a namespace made by `ip netns` (only inside your own private network)");
    // Any two of the three modes together are rejected at parse time.
    fleet_opt->excludes(list_opt)->excludes(gen_opt);
    list_opt->excludes(gen_opt);

    app.set_version_flag("--version", "nodeweave-sim " NODEWEAVE_VERSION);
    // Returns from main with CLI11's exit code on a parse error, --help or --version.
    CLI11_PARSE(app, argc, argv);

    try {
        if (!list_path.empty()) return list_addresses(list_path);
        // True whenever --generate was given, so a count of 0 still goes to generate.
        if (*gen_opt) {
            if (base_ip.empty()) throw FleetError("--generate needs --base-ip");
            return generate(generate_count, base_ip, out_path);
        }
        if (fleet_path.empty()) {
            std::fprintf(stderr, "nodeweave-sim: one of --fleet, --list-addresses or --generate is needed\n%s",
                         app.help().c_str());
            return 2;
        }
        const auto bind_ip = parse_ipv4(bind_text);
        if (!bind_ip) throw FleetError("--bind: not a dotted IPv4 address: " + bind_text);
        o.bind_ip = *bind_ip;
        o.tcp = !no_tcp;
        if (die_with_parent) {
            // Reads the parent before asking for the death signal. If the parent ended before
            // prctl took effect, no signal would ever come, and a changed parent id shows that
            // case.
            const pid_t parent = ::getppid();
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) return 0; // the parent is already gone
        }
        // Fleet load errors arrive here as exceptions and take the exit codes below.
        FleetServer server(load_fleet(fleet_path));
        return run_fleet(server, o);
    } catch (const FleetError& e) {
        std::fprintf(stderr, "nodeweave-sim: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nodeweave-sim: %s\n", e.what());
        return 1;
    }
}
