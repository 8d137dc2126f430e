// The launchers: `nodeweave open web|telnet|ping --device IP` finds the device with a unicast
// search and opens its web page, a Telnet session or the ping console, as the desktop program's
// commands do.
#include "command_set.h"
#include "device_options.h"
#include "exit_codes.h"
#include "terminal_operator.h"

#include "commands/discovery_workstation.h"
#include "commands/launchers.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>
#include <string>

namespace nw::cli {

namespace {

struct OpenOptions {
    DeviceOptions device;
    std::string what; // web, telnet or ping
};

int run_open(const OpenOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    PreparedDevices p;
    if (const auto code = prepare_devices(o.device, in, err, p)) return *code;
    DeviceRecord& device = *p.lookup.targets().front();
    TerminalOperator op(err, false);
    DiscoveryWorkstation workstation(p.lookup.service());
    CommandContext c(op, workstation);
    c.selection = {{&device}, &device};
    // The device answered a unicast search: it is reachable as it is.
    c.search_type = SearchType::ip;
    Report report;
    if (o.what == "web")
        report = config_by_browser(c, tcp_web_probe());
    else if (o.what == "telnet")
        report = config_by_telnet(c);
    else
        report = ping_device(c);
    // The page opens even when port 80 did not answer (the warning is on standard error).
    if (o.what == "web" && report.outcome == Outcome::not_supported) return kExitRefused;
    if (report.outcome == Outcome::done)
        out << "opened " << o.what << " for " << format_ipv4(device.ip) << '\n';
    return exit_code_of(report.outcome);
}

} // namespace

void add_tools_commands(CommandSet& commands) {
    CLI::App& app = commands.app();
    DeviceOptionSet takes;
    takes.login = DeviceOptionSet::Login::none;
    auto options = std::make_shared<OpenOptions>();
    CLI::App* open = app.add_subcommand(
        "open", "Open the device's web page (web), a Telnet session (telnet) or a ping (ping) in a terminal");
    open->add_option("what", options->what, "web, telnet or ping")
        ->required()
        ->check(CLI::IsMember({"web", "telnet", "ping"}));
    add_device_options(*open, options->device, takes);
    commands.add(open, [options](const Streams& io) { return run_open(*options, io.in, io.out, io.err); });
}

} // namespace nw::cli
