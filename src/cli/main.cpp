// nodeweave: the management utility's commands for scripts and headless machines.
#include "config_commands.h"
#include "device_commands.h"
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
    search_cmd->add_option("--wait", search.wait_seconds, "Seconds to collect replies (0..3600)")->capture_default_str();
    search_cmd->add_option("--sort", search.sort, "Sort key: host, model, ip, mac, status, kernel, ap")
        ->capture_default_str();
    search_cmd->add_flag("--descending", search.descending, "Largest key first");
    search_cmd->add_flag("--terminal-only", search.terminal_only, "Only devices whose AP information has TerminalSrv");
    search_cmd->add_option("--bind", search.bind, "Local address to bind UDP 55954 to")->type_name("ADDR");
    search_cmd->add_flag("--json", search.json, "Print JSON objects keyed by the record's field names");

    // Configuration commands over TCP. The password never goes on the command line.
    nw::cli::ConfigOptions config;
    const auto device_options = [&](CLI::App* cmd, bool json) {
        cmd->add_option("--device", config.device, "Device address (found with a unicast search first)")
            ->type_name("IP")
            ->required();
        cmd->add_flag("--password-stdin", config.password_stdin,
                      "Read the password from the first line of standard input (else NODEWEAVE_PASSWORD)");
        cmd->add_option("--wait", config.wait_seconds, "Seconds the device may take to answer the search (at most 60)")
            ->capture_default_str();
        cmd->add_option("--bind", config.bind, "Local address to bind UDP 55954 to for the search")->type_name("ADDR");
        cmd->add_option("--catalog", config.catalog, "Model capability file instead of Portlyn.ini beside the program")
            ->type_name("FILE");
        if (json) cmd->add_flag("--json", config.json, "Print JSON keyed by the structure's field names");
    };
    CLI::App* type_cmd = app.add_subcommand("type", "Show a device's configuration type (probing it when unknown)");
    device_options(type_cmd, true);
    CLI::App* port_cmd = app.add_subcommand("port", "Read or write the settings of one serial port");
    port_cmd->require_subcommand(1);
    CLI::App* port_get = port_cmd->add_subcommand("get", "Print the settings of a serial port");
    device_options(port_get, true);
    port_get->add_option("--port", config.port, "Serial port number, from 1")->required();
    CLI::App* port_set = port_cmd->add_subcommand("set", "Write settings (keys as printed by port get --json)");
    device_options(port_set, false);
    port_set->add_option("--port", config.port, "Serial port number, from 1")->required();
    port_set->add_option("--from", config.from, "JSON file; keys it leaves out keep their values")
        ->type_name("FILE")
        ->required();
    CLI::App* snmp_cmd = app.add_subcommand("snmp", "Read or write the SNMP name, location and contact");
    snmp_cmd->require_subcommand(1);
    CLI::App* snmp_get = snmp_cmd->add_subcommand("get", "Print the SNMP texts");
    device_options(snmp_get, true);
    CLI::App* snmp_set = snmp_cmd->add_subcommand("set", "Write SNMP texts (at most 16 characters each)");
    device_options(snmp_set, false);
    snmp_set->add_option("--name", config.name, "SNMP name")->type_name("TEXT");
    snmp_set->add_option("--location", config.location, "SNMP location")->type_name("TEXT");
    snmp_set->add_option("--contact", config.contact, "SNMP contact")->type_name("TEXT");
    CLI::App* info_cmd = app.add_subcommand("info", "Print the device information (SNMP texts and addresses)");
    device_options(info_cmd, true);
    CLI::App* login_cmd = app.add_subcommand("login", "Check that the device accepts the password");
    device_options(login_cmd, false);
    CLI::App* password_cmd = app.add_subcommand(
        "password", "Change the device's password (old and new password on standard input, one per line)");
    password_cmd->add_option("--device", config.device, "Device address (found with a unicast search first)")
        ->type_name("IP")
        ->required();
    password_cmd->add_option("--wait", config.wait_seconds, "Seconds the device may take to answer the search (at most 60)")
        ->capture_default_str();
    password_cmd->add_option("--bind", config.bind, "Local address to bind UDP 55954 to for the search")->type_name("ADDR");
    password_cmd->add_option("--catalog", config.catalog, "Model capability file instead of Portlyn.ini beside the program")
        ->type_name("FILE");

    nw::cli::DeviceCommandOptions udp_options;
    const nw::cli::DeviceCommands device_cmds = nw::cli::add_device_commands(app, udp_options);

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
    if (*type_cmd) return nw::cli::run_type(config, std::cin, std::cout, std::cerr);
    if (*port_get) return nw::cli::run_port_get(config, std::cin, std::cout, std::cerr);
    if (*port_set) return nw::cli::run_port_set(config, std::cin, std::cout, std::cerr);
    if (*snmp_get) return nw::cli::run_snmp_get(config, std::cin, std::cout, std::cerr);
    if (*snmp_set) return nw::cli::run_snmp_set(config, std::cin, std::cout, std::cerr);
    if (*info_cmd) return nw::cli::run_info(config, std::cin, std::cout, std::cerr);
    if (*login_cmd) return nw::cli::run_login(config, std::cin, std::cout, std::cerr);
    if (*password_cmd) return nw::cli::run_password(config, std::cin, std::cout, std::cerr);
    if (const int code = nw::cli::run_device_command(device_cmds, udp_options, std::cin, std::cout, std::cerr);
        code >= 0)
        return code;
    return nw::cli::kExitUsage;
}
