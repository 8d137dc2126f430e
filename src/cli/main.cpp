// nodeweave: the management utility's commands for scripts and headless machines.
#include "exit_codes.h"
#include "search_command.h"

#include "platform/log.h"

#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv) {
    CLI::App app{"Nodeweave Utility command line: find and configure device servers on the LAN."};
    app.require_subcommand(1);
    app.fallthrough(); // --verbose also after the subcommand
    bool verbose = false;
    app.add_flag("-v,--verbose", verbose, "Write diagnostics (datagrams in hex) to standard error");

    nw::cli::SearchOptions search;
    CLI::App* search_cmd = app.add_subcommand("search", "Search for devices and print them");
    auto* broadcast = search_cmd->add_option("--broadcast", search.broadcast, "Broadcast to this address")
                          ->type_name("ADDR");
    auto* ip = search_cmd->add_option("--ip", search.ips, "Unicast to addresses or ranges a.b.c.d~e.f.g.h")
                   ->type_name("SPEC")
                   ->expected(1, -1);
    auto* mac = search_cmd
                    ->add_option("--mac", search.macs,
                                 "Keep only these MAC addresses, or one range FROM~TO (limited broadcast)")
                    ->type_name("SPEC")
                    ->expected(1, -1);
    broadcast->excludes(ip)->excludes(mac);
    ip->excludes(mac);
    search_cmd->add_option("--rate", search.rate, "Unicast requests per second in range sweeps (10..1000)")
        ->capture_default_str();
    search_cmd->add_option("--wait", search.wait_seconds, "Seconds to collect replies")->capture_default_str();
    search_cmd->add_option("--sort", search.sort, "Sort key: host, model, ip, mac, status, kernel, ap")
        ->capture_default_str();
    search_cmd->add_flag("--descending", search.descending, "Largest key first");
    search_cmd->add_flag("--terminal-only", search.terminal_only, "Only devices whose AP information has TerminalSrv");
    search_cmd->add_option("--bind", search.bind, "Local address to bind UDP 55954 to")->type_name("ADDR");
    search_cmd->add_flag("--json", search.json, "Print JSON objects keyed by the record's field names");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "nodeweave: " << e.what() << " (see --help)\n";
        return nw::cli::kExitUsage;
    }
    if (verbose) nw::set_all_logs_enabled(true);

    if (*search_cmd) return nw::cli::run_search(search, std::cout, std::cerr);
    return nw::cli::kExitUsage;
}
