// The launchers and the reachability gate: `nodeweave open web|telnet|ping --device IP` finds the
// device with a unicast search and opens its web page, a Telnet session or the ping console, as the
// desktop program's commands do; `nodeweave reach --device IP` finds it by broadcast and runs the
// gate, saying what it did.
#include "command_set.h"
#include "device_options.h"
#include "exit_codes.h"
#include "terminal_operator.h"

#include "commands/discovery_workstation.h"
#include "commands/launchers.h"
#include "commands/linkora.h"
#include "commands/login_commands.h"
#include "tools/reachability.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>
#include <string>

namespace nw::cli {

namespace {

// Filled while the command line is parsed; the IsMember check in add_tools_commands limits what to
// web, telnet or ping.
struct OpenOptions {
    DeviceOptions device;
    std::string what; // web, telnet or ping
};

// A code from prepare_devices ends the run with that code; otherwise the first target is
// dereferenced, so preparation must leave one whenever it returns no code. The reference points
// into p, which lives to the end.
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
    // Anything but web or telnet runs the ping, which holds only because parsing refuses every
    // other word.
    if (o.what == "web")
        report = config_by_browser(c, tcp_web_probe());
    else if (o.what == "telnet")
        report = config_by_telnet(c);
    else
        report = ping_device(c);
    // The page opens even when port 80 did not answer (the warning is on standard error).
    if (o.what == "web" && report.outcome == Outcome::not_supported) return kExitRefused;
    // Confirmation goes to standard output only on done, so a script reading it sees nothing
    // otherwise.
    if (report.outcome == Outcome::done)
        out << "opened " << o.what << " for " << format_ipv4(device.ip) << '\n';
    return exit_code_of(report.outcome);
}

struct ReachOptions {
    DeviceOptions device;
    bool keep = false;
};

// Reason printed after run_reach's colon; the success kinds added and already_present fall through
// to an empty text, and run_reach asks only when the gate reports the device unreachable.
const char* why_not(GateOutcome::Kind kind) {
    using K = GateOutcome::Kind;
    switch (kind) {
    case K::no_interface:
        return "no route leads to it";
    case K::mask_refused:
        return "its netmask leaves no room for a temporary address";
    case K::reserved_by_gateway:
        return "its subnet is answered for by a gateway";
    case K::not_permitted:
        return "this program may not add addresses (it needs CAP_NET_ADMIN)";
    case K::address_list_failed:
        return "the interface's addresses could not be read back";
    case K::no_candidate:
        return "no free address was found in its subnet";
    case K::added:
    case K::already_present:
        break;
    }
    return "";
}

// Broadcast is switched on before prepare_devices, because the search runs inside it; the lookup
// is stopped afterwards while device still refers to the record in p.
int run_reach(const ReachOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    PreparedDevices p;
    p.lookup.set_broadcast_for_addresses(true);
    if (const auto code = prepare_devices(o.device, in, err, p)) return *code;
    DeviceRecord& device = *p.lookup.targets().front();
    p.lookup.stop();
    TerminalOperator op(err, false);
    ReachabilityGate& gate = system_reachability_gate();
    const std::string ip = format_ipv4(device.ip);
    const std::string net = format_ipv4(device.ip & device.netmask) + "/" +
                            std::to_string(mask_prefix(device.netmask).value_or(-1));
    gate.refresh_adapters();
    // A device in a local subnet needs no address, so the gate is asked for nothing more.
    if (gate.same_subnet(device)) {
        out << ip << " (subnet " << net << ") is reachable directly\n";
        return kExitOk;
    }
    const GateOutcome g = gate.ensure_reachable(device, &op);
    if (!g.reachable()) {
        err << "nodeweave: " << ip << " (subnet " << net << ") cannot be made reachable: " << why_not(g.kind)
            << '\n';
        // Only a missing permission maps to kExitRefused; every other failure kind ends with
        // kExitNotFound.
        return g.kind == GateOutcome::Kind::not_permitted ? kExitRefused : kExitNotFound;
    }
    if (g.kind == GateOutcome::Kind::already_present) {
        out << ip << " is reachable: " << format_ipv4(g.address) << " is already on " << g.interface_name
            << '\n';
        return kExitOk;
    }
    const std::string added = format_ipv4(g.address) + "/" + std::to_string(*mask_prefix(device.netmask));
    out << ip << " is reachable through the temporary address " << added << " on " << g.interface_name
        << '\n';
    if (o.keep) {
        // Kept past this run and no longer listed for removal: the operator owns it now.
        gate.keep_addresses();
        out << "kept; remove it with: ip address del " << added << " dev " << g.interface_name << '\n';
    } else {
        gate.remove_temporary_addresses();
        out << "removed " << added << " from " << g.interface_name << " again\n";
    }
    return kExitOk;
}

// area stays -1 unless --area gives 0 to 3; PairOperator then answers with the stored setting.
struct PairOptions {
    DeviceOptions device;
    bool unlink = false;
    bool yes = false; // answers the AP-mode question of a WPS link
    int area = -1;    // the operation area; the stored one when not given
};

// The command line as the operator of a pairing: the credentials for both devices, the question
// answered by --yes, the operation area from --area or the stored setting.
class PairOperator : public TerminalOperator, public Form<LoginPrompt>, public Form<OperationAreaPrompt> {
  public:
    // Holds a reference to the options, so they must outlive the operator, as run_pair's o does.
    PairOperator(std::ostream& err, const PairOptions& o, Credentials credentials)
        : TerminalOperator(err, false), options_(o), credentials_(std::move(credentials)) {}
    // Each yes/no question is logged with its answer; without --yes the reply is what
    // escape_button picks from the offered buttons.
    Button ask(const OperatorText& text, Buttons buttons) override {
        line(options_.yes ? "(yes, --yes) " : "(no; --yes answers yes) ", text);
        return options_.yes ? Button::yes : escape_button(buttons);
    }
    // The same user and password answer every login prompt, for both devices; a problem found by
    // the prompt's check is shown as an error and no answer is returned.
    std::optional<LoginAnswer> ask(const LoginPrompt& prompt) override {
        LoginAnswer answer{credentials_.user, credentials_.password, false};
        if (const auto problem = prompt.check(answer)) {
            message(*problem, MessageKind::error);
            return std::nullopt;
        }
        return answer;
    }
    std::optional<int> ask(const OperationAreaPrompt& prompt) override {
        return options_.area >= 0 ? options_.area : prompt.current;
    }

  private:
    const PairOptions& options_;
    Credentials credentials_;
};

// Checks two counts: the --device values before any search, then the targets preparation produced,
// so two values that do not give two devices also end with kExitUsage.
int run_pair(const PairOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    if (o.device.devices.size() != 2) {
        err << "nodeweave: pair takes exactly two --device\n";
        return kExitUsage;
    }
    PreparedDevices p;
    if (const auto code = prepare_devices(o.device, in, err, p)) return *code;
    if (p.lookup.targets().size() != 2) {
        err << "nodeweave: pair needs two different devices\n";
        return kExitUsage;
    }
    PairOperator op(err, o, p.credentials);
    DiscoveryWorkstation workstation(p.lookup.service());
    CommandContext c(op, workstation);
    // With op registered for both forms, linkora's login and area questions reach the ask
    // overrides above.
    c.forms.provide<LoginPrompt>(op);
    c.forms.provide<OperationAreaPrompt>(op);
    // The first target is current, the one the --device help calls the root.
    c.selection = {p.lookup.targets(), p.lookup.targets().front()};
    const LinkoraResult r = linkora(c, o.unlink ? PairingOperation::unlink : PairingOperation::link);
    for (const DeviceOutcome& d : r.report.devices)
        out << (d.outcome == Outcome::done ? "pairing sent to " : "pairing NOT sent to ")
            << format_ipv4(d.record->ip) << '\n';
    // Network and key are printed only after a successful link that is not WPS.
    if (r.report.outcome == Outcome::done && !o.unlink && r.kind != LinkKind::wps)
        out << "network " << r.network << ", key " << r.key << '\n';
    return exit_code_of(r.report.outcome);
}

} // namespace

// Each subcommand's options sit in a shared_ptr used by both the CLI11 bindings and the handler
// lambda, so parsed values are still there when the handler runs.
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

    auto reach = std::make_shared<ReachOptions>();
    CLI::App* reach_cmd = app.add_subcommand(
        "reach",
        "Find the device by broadcast and, when it is in another subnet, add a temporary address in it");
    add_device_options(*reach_cmd, reach->device, takes);
    reach_cmd->add_flag("--keep", reach->keep, "Keep the temporary address when the command ends");
    commands.add(reach_cmd, [reach](const Streams& io) { return run_reach(*reach, io.in, io.out, io.err); });

    auto pair = std::make_shared<PairOptions>();
    CLI::App* pair_cmd = app.add_subcommand(
        "pair",
        "Link two wireless devices (WDS, ad hoc or WPS by their kinds), or unlink a WDS pair with --un");
    // pair widens the shared set: several addresses, and a user name with password.
    DeviceOptionSet two = takes;
    two.several = true;
    two.login = DeviceOptionSet::Login::user_and_password;
    two.device_help = "Device IP address; give exactly two, the first is the root of the link";
    add_device_options(*pair_cmd, pair->device, two);
    pair_cmd->add_flag("--un", pair->unlink, "Dissolve the WDS link of the two devices");
    pair_cmd->add_flag("--yes", pair->yes, "Confirm that one device is in regular AP mode (WPS)");
    pair_cmd
        ->add_option("--area", pair->area,
                     "Operation area of a WDS link: 0 TW (NCC), 1 US (FCC), 2 EU (ETSI), 3 CN (CCC)")
        ->check(CLI::Range(0, 3));
    commands.add(pair_cmd, [pair](const Streams& io) { return run_pair(*pair, io.in, io.out, io.err); });
}

} // namespace nw::cli
