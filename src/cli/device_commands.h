// The one-datagram device commands of the command-line tool: network set, locate, reboot and
// erase. Each finds its devices first (a unicast search for an IP address, a limited-broadcast
// search filtered by MAC for a MAC address), then runs the same command logic as the desktop
// program, with the command line answering the dialogs. Credentials come from NODEWEAVE_USER
// (default "admin") and NODEWEAVE_PASSWORD or standard input, never from the command line.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace nw::cli {

struct DeviceCommandOptions {
    std::vector<std::string> devices; // --device IP|MAC (reboot takes several)
    bool password_stdin = false;
    double wait_seconds = 3.0; // --wait: how long the devices may take to answer the search
    std::string bind;          // --bind ADDR for UDP 55954

    // network set
    std::optional<std::string> new_ip, netmask, gateway, host_name, ip2;
    bool dhcp = false;
    bool force = false; // answers Yes when the new address already answers

    // locate
    bool off = false;
    double duration = 0; // seconds of repeats every 3 s; 0 sends one request

    // erase
    bool yes = false;      // answers the warning and "Erase Confirming"
    bool progress = false; // waits through the "Erasing Flash" progress
};

// The subcommands "network set", "locate", "reboot" and "erase", with their options written into `o`.
struct DeviceCommands {
    CLI::App* network_set = nullptr;
    CLI::App* locate = nullptr;
    CLI::App* reboot = nullptr;
    CLI::App* erase = nullptr;
};
DeviceCommands add_device_commands(CLI::App& app, DeviceCommandOptions& o);
// Runs the one that was chosen; -1 when none was.
int run_device_command(const DeviceCommands& commands, const DeviceCommandOptions& o, std::istream& in,
                       std::ostream& out, std::ostream& err);

int run_network_set(const DeviceCommandOptions& o, std::istream& in, std::ostream& out, std::ostream& err);
int run_locate(const DeviceCommandOptions& o, std::istream& in, std::ostream& out, std::ostream& err);
int run_reboot(const DeviceCommandOptions& o, std::istream& in, std::ostream& out, std::ostream& err);
int run_erase(const DeviceCommandOptions& o, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace nw::cli
