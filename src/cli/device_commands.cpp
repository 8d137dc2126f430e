/*
 * Implements the network set, locate, reboot and erase subcommands. add_device_commands registers
 * their options on a CLI::App, and run_device_command dispatches to whichever of them was parsed.
 * Each run function first checks its own options, then prepare parses the --device texts, reads
 * the credentials and runs the search through DeviceLookup; any code prepare returns ends the
 * command. The found records become the selection of a CommandContext built over a
 * DiscoveryWorkstation on the lookup's service, with an operator that answers dialogs from options
 * instead of asking. Outcomes become exit codes: usage for bad input or a refused form, refused
 * for a command that did not go through, not found for missing devices.
 */
#include "device_commands.h"

#include "device_lookup.h"
#include "device_output.h"
#include "exit_codes.h"
#include "terminal_input.h"
#include "terminal_operator.h"

#include "commands/device_actions.h"
#include "commands/discovery_workstation.h"
#include "commands/network_settings.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <thread>

namespace nw::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Upper bound for --duration, checked in run_locate before any search is made.
constexpr double kMaxLocateSeconds = 3600;

// The user starts as admin and is replaced by NODEWEAVE_USER only when that is set and non-empty;
// the password comes from read_login_password.
struct Credentials {
    std::string user = "admin";
    std::string password;
};

// The command line as the operator: messages on standard error, one line each; the dialogs
// answered from the options and the environment.
class CommandLineOperator : public TerminalOperator,
                            public Form<LoginPrompt>,
                            public Form<NetworkSettingsPrompt>,
                            public Form<EraseConfirmPrompt>,
                            public Form<ErasingFlashPrompt> {
public:
    // options_ is held by reference, so the DeviceCommandOptions must outlive the operator; the
    // run functions keep both within one call.
    CommandLineOperator(std::ostream& err, const DeviceCommandOptions& o, Credentials credentials)
        : TerminalOperator(err, false), err_(err), options_(o), credentials_(std::move(credentials)) {}

    // run_network_set reads this after the command to tell a usage error (kExitUsage) from a
    // refusal by the device or the operator (kExitRefused).
    bool refused_form = false; // the network settings did not pass the dialog's rules

    // Registers this object as the answer to all four dialogs; each run function calls it right
    // after building its CommandContext and before the command runs. run_locate does not, and uses
    // a plain TerminalOperator.
    void provide_forms(FormSet& forms) {
        forms.provide<LoginPrompt>(*this);
        forms.provide<NetworkSettingsPrompt>(*this);
        forms.provide<EraseConfirmPrompt>(*this);
        forms.provide<ErasingFlashPrompt>(*this);
    }

    // The yes/no question (the new address already answers): --force answers yes; at a terminal
    // the operator is asked, unless standard input carried the password; else no. OK/Cancel
    // questions (the erase warning): --yes answers OK.
    Button ask(const OperatorText& text, Buttons buttons) override {
        // A button set containing yes is the yes/no question; any other set is treated as
        // OK/Cancel.
        if (buttons.has(Button::yes)) {
            if (options_.force) {
                line("(yes, --force) ", text);
                return Button::yes;
            }
            if (interactive() && !options_.password_stdin)
                return confirm(err_, "nodeweave: " + one_line(text)) ? Button::yes : Button::no;
            line("(no; --force answers yes) ", text);
            return Button::no;
        }
        line(options_.yes ? "(OK, --yes) " : "(cancelled; --yes answers OK) ", text);
        // Without --yes the answer is the set's escape button, which cancels the question.
        return options_.yes ? Button::ok : escape_button(buttons);
    }
    std::optional<LoginAnswer> ask(const LoginPrompt& prompt) override {
        // The answer is built from the stored credentials, never typed in; if the prompt's check
        // reports a problem, it is printed and the dialog is abandoned.
        LoginAnswer answer{credentials_.user, credentials_.password, true};
        if (const auto problem = prompt.check(answer)) {
            message(*problem, MessageKind::error);
            refused_form = true;
            return std::nullopt;
        }
        return answer;
    }
    std::optional<NetworkForm> ask(const NetworkSettingsPrompt& prompt) override {
        NetworkForm form = prompt.initial;
        if (options_.dhcp) form.dhcp = true;
        // Giving any static field turns DHCP off. --dhcp excludes these options at parse time, so
        // this line never undoes the one above.
        if (options_.new_ip || options_.netmask || options_.gateway) form.dhcp = false;
        if (options_.new_ip) form.ip = *options_.new_ip;
        if (options_.netmask) form.netmask = *options_.netmask;
        if (options_.gateway) form.gateway = *options_.gateway;
        if (options_.host_name) form.host_name = *options_.host_name;
        if (options_.ip2) form.ip2 = *options_.ip2;
        // Unlike the login check, this problem carries its message in a text field.
        if (const auto problem = prompt.check(form)) {
            message(problem->text, MessageKind::error);
            refused_form = true;
            return std::nullopt;
        }
        return form;
    }
    // Returning nullopt is the Quit answer, so without --yes the erase stops here.
    std::optional<bool> ask(const EraseConfirmPrompt&) override {
        line(options_.yes ? "(Continue, --yes) " : "(Quit; --yes continues) ",
             "Erase Confirming: erasing wipes the file system of the device and may damage it if used improperly.");
        if (!options_.yes) return std::nullopt;
        return true;
    }
    std::optional<bool> ask(const ErasingFlashPrompt&) override {
        // Without --progress the wait is skipped and the dialog completes at once.
        if (!options_.progress) return true;
        // As the desktop program's window: a step every 300 ms; a line every tenth step.
        for (int step = 1; step <= kEraseSteps; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kEraseStepMs));
            // Printing only on multiples of ten keeps the output to one line per tenth of the
            // steps, the step number shown as a percentage.
            if (step % 10 == 0) err_ << "nodeweave: The device is erasing flash, please wait... " << step << "%\n";
        }
        return true;
    }

private:
    std::ostream& err_;
    const DeviceCommandOptions& options_;
    Credentials credentials_;
};

// Returns nullopt after printing the reason when the user name is too long or the password cannot
// be read; prepare turns this into kExitUsage.
std::optional<Credentials> read_credentials(const DeviceCommandOptions& o, std::istream& in, std::ostream& err) {
    Credentials c;
    if (const char* user = std::getenv("NODEWEAVE_USER"); user && *user) c.user = user;
    if (c.user.size() >= kLoginTextLimit) {
        err << "nodeweave: NODEWEAVE_USER: the user name must be shorter than 20 characters\n";
        return std::nullopt;
    }
    auto password = read_login_password(o.password_stdin, in, err);
    if (!password) return std::nullopt;
    c.password = std::move(*password);
    return c;
}

// Classifies each --device text by whether it contains a colon and stops at the first text that
// fits neither form. An IP of 0 or the limited-broadcast address is rejected as well.
std::optional<std::vector<NamedDevice>> parse_devices(const DeviceCommandOptions& o, std::ostream& err) {
    std::vector<NamedDevice> named;
    for (const std::string& text : o.devices) {
        NamedDevice s{text, {}, {}};
        if (text.find(':') != std::string::npos) {
            s.mac = parse_mac(text);
            // All six bytes: a shorter text would name another device.
            if (!s.mac || text.size() != 17) s.mac.reset();
        } else {
            s.ip = parse_ipv4(text);
            if (s.ip && (*s.ip == 0 || *s.ip == kLimitedBroadcast)) s.ip.reset();
        }
        if (!s.ip && !s.mac) {
            err << "nodeweave: --device needs a dotted IPv4 address or a MAC address AA:BB:CC:DD:EE:FF, not \"" << text
                << "\"\n";
            return std::nullopt;
        }
        named.push_back(s);
    }
    if (named.empty()) {
        err << "nodeweave: --device is required\n";
        return std::nullopt;
    }
    // Written as !(x > 0) so that a NaN wait, which fails every comparison, is rejected too.
    if (!(o.wait_seconds > 0) || o.wait_seconds > 60) {
        err << "nodeweave: --wait must be more than 0 and at most 60 seconds\n";
        return std::nullopt;
    }
    return named;
}

// Common start of every command: options, credentials, the search.
struct Prepared {
    std::optional<Credentials> credentials;
    DeviceLookup lookup;
};

// Returns nullopt when the command may go on, otherwise the exit code to return. single refuses
// more than one --device; keep_going is passed to the search, and only reboot sets it.
std::optional<int> prepare(const DeviceCommandOptions& o, std::istream& in, std::ostream& err, Prepared& p,
                           bool single, bool keep_going = false) {
    const auto named = parse_devices(o, err);
    if (!named) return kExitUsage;
    if (single && named->size() > 1) {
        err << "nodeweave: this command acts on one device; --device was given " << named->size() << " times\n";
        return kExitUsage;
    }
    p.credentials = read_credentials(o, in, err);
    if (!p.credentials) return kExitUsage;
    return p.lookup.find(*named, o.bind, o.wait_seconds, err, keep_going);
}

} // namespace

DeviceCommands add_device_commands(CLI::App& app, DeviceCommandOptions& o) {
    // Adds the options shared by every subcommand; several lets --device take one or more values.
    const auto common = [&o](CLI::App* cmd, bool several) {
        auto* device = cmd->add_option("--device", o.devices,
                                       several ? "Device IP address (unicast search) or MAC address (limited-broadcast "
                                                 "search); repeat for several, the first is rebooted first"
                                               : "Device IP address (unicast search) or MAC address (limited-broadcast search)")
                           ->type_name("IP|MAC")
                           ->required();
        // Commands on one device take exactly one value per --device.
        if (several) device->expected(1, -1);
        else device->expected(1);
        cmd->add_flag("--password-stdin", o.password_stdin,
                      "Read the password from the first line of standard input (else NODEWEAVE_PASSWORD); the user "
                      "name is NODEWEAVE_USER, default admin");
        cmd->add_option("--wait", o.wait_seconds, "Seconds the devices may take to answer the search (at most 60)")->capture_default_str();
        cmd->add_option("--bind", o.bind, "Local address to bind UDP 55954 to")->type_name("ADDR");
    };
    DeviceCommands c;
    CLI::App* network = app.add_subcommand("network", "Change a device's network settings");
    network->require_subcommand(1);
    c.network_set = network->add_subcommand(
        "set", "Send new network settings (fields left out keep the device's values); no reply is awaited");
    common(c.network_set, false);
    auto* new_ip = c.network_set->add_option("--new-ip", o.new_ip, "New static IP address")->type_name("A");
    auto* netmask = c.network_set->add_option("--netmask", o.netmask, "New subnet mask")->type_name("M");
    auto* gateway = c.network_set->add_option("--gateway", o.gateway, "New gateway")->type_name("G");
    auto* dhcp = c.network_set->add_flag("--dhcp", o.dhcp, "Obtain the address by DHCP (sends 0.0.0.0 for all three)");
    // CLI11 rejects these combinations while parsing.
    dhcp->excludes(new_ip)->excludes(netmask)->excludes(gateway);
    c.network_set->add_option("--host-name", o.host_name, "Host name, at most 16 characters")->type_name("H");
    c.network_set->add_option("--ip2", o.ip2, "Second address of the two-address model; empty for none")->type_name("A");
    c.network_set->add_flag("--force", o.force, "Go on when the new static address already answers a ping");

    c.locate = app.add_subcommand("locate", "Make a device signal its position");
    common(c.locate, false);
    auto* off = c.locate->add_flag("--off", o.off, "Stop locating (sends nothing)");
    auto* duration =
        c.locate->add_option("--duration", o.duration, "Repeat the request every 3 seconds for this many seconds")
            ->type_name("S");
    // --off without --duration is still checked again in run_locate, where a positive duration
    // with --off is refused.
    off->excludes(duration);

    c.reboot = app.add_subcommand("reboot", "Restart devices");
    common(c.reboot, true);

    c.erase = app.add_subcommand("erase", "Erase a device's flash file system (only some models offer it)");
    common(c.erase, false);
    c.erase->add_flag("--yes", o.yes, "Answer the warning and \"Erase Confirming\" with Continue");
    c.erase->add_flag("--progress", o.progress, "Wait through the 30-second erasing progress");
    return c;
}

int run_device_command(const DeviceCommands& c, const DeviceCommandOptions& o, std::istream& in, std::ostream& out,
                       std::ostream& err) {
    // A subcommand pointer tests true only when that subcommand was parsed; -1 means none of these
    // four was chosen.
    if (c.network_set && *c.network_set) return run_network_set(o, in, out, err);
    if (c.locate && *c.locate) return run_locate(o, in, out, err);
    if (c.reboot && *c.reboot) return run_reboot(o, in, out, err);
    if (c.erase && *c.erase) return run_erase(o, in, out, err);
    return -1;
}

int run_network_set(const DeviceCommandOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    // Repeats the parse-time exclusion so the rule also holds when the options are filled without
    // CLI11.
    if (o.dhcp && (o.new_ip || o.netmask || o.gateway)) {
        err << "nodeweave: --dhcp excludes --new-ip, --netmask and --gateway\n";
        return kExitUsage;
    }
    Prepared p;
    if (const auto code = prepare(o, in, err, p, true)) return *code;
    DeviceRecord& device = *p.lookup.targets().front();
    // --ip2 is refused before any dialog for models other than the two-address one.
    if (o.ip2 && !is_two_address_model(device)) {
        err << "nodeweave: --ip2 is for the two-address model " << kTwoAddressModel << ", not "
            << bounded_text(device.model, sizeof device.model) << '\n';
        return kExitUsage;
    }
    CommandLineOperator op(err, o, *p.credentials);
    DiscoveryWorkstation workstation(p.lookup.service());
    CommandContext c(op, workstation);
    op.provide_forms(c.forms);
    c.selection = {{&device}, &device};
    // Taken before the settings are sent, so the message names the device as the search found it.
    const std::string before = describe_device(device);
    // The ICMP probe serves the check whether the new static address already answers, which leads
    // to the yes/no question.
    const Report report = network_settings(c, icmp_address_probe());
    if (report.outcome == Outcome::done) {
        out << "network settings sent to " << before << '\n';
        return kExitOk;
    }
    return op.refused_form ? kExitUsage : kExitRefused;
}

int run_locate(const DeviceCommandOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    // !(x >= 0) also rejects NaN as well as negative durations.
    if (!(o.duration >= 0) || o.duration > kMaxLocateSeconds) {
        err << "nodeweave: --duration must be between 0 and 3600 seconds\n";
        return kExitUsage;
    }
    if (o.off && o.duration > 0) {
        err << "nodeweave: --off excludes --duration\n";
        return kExitUsage;
    }
    Prepared p;
    if (const auto code = prepare(o, in, err, p, true)) return *code;
    DeviceRecord& device = *p.lookup.targets().front();
    TerminalOperator op(err, false);
    DiscoveryWorkstation workstation(p.lookup.service());
    CommandContext c(op, workstation);
    c.selection = {{&device}, &device};
    if (o.off) {
        // The workstation only stops repeating the request; nothing is sent to the device.
        device.locate_tick = locate_stamp(workstation.now());
        toggle_locate(c);
        out << "locating stopped for " << describe_device(device) << " (no request is sent)\n";
        return kExitOk;
    }
    if (toggle_locate(c) != LocateOutcome::started) {
        err << "nodeweave: the locate request to " << describe_device(device) << " could not be sent\n";
        return kExitRefused;
    }
    out << "locating " << describe_device(device) << '\n';
    if (o.duration > 0) {
        // The ticks repeat the request every 3 seconds until the time is up.
        const auto until = Clock::now() + std::chrono::milliseconds(static_cast<long>(std::lround(o.duration * 1000)));
        while (Clock::now() < until) p.lookup.events().dispatch_until(p.lookup.service(), until);
        // The second toggle ends the repetition started above.
        toggle_locate(c);
        out << "locating stopped for " << describe_device(device) << '\n';
    }
    return kExitOk;
}

int run_reboot(const DeviceCommandOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    // Devices that answer are rebooted even when others named with them do not.
    Prepared p;
    // single is false and keep_going true, so several devices are accepted and missing ones do not
    // stop the rest.
    if (const auto code = prepare(o, in, err, p, false, true)) return *code;
    CommandLineOperator op(err, o, *p.credentials);
    DiscoveryWorkstation workstation(p.lookup.service());
    CommandContext c(op, workstation);
    op.provide_forms(c.forms);
    // All found targets are selected, the first as the current one, matching the help text's
    // "first is rebooted first".
    c.selection = {p.lookup.targets(), p.lookup.targets().front()};
    const Report report = reboot(c);
    for (const DeviceOutcome& d : report.devices)
        out << (d.outcome == Outcome::done ? "reboot sent to " : "reboot NOT sent to ") << describe_device(*d.record)
            << '\n';
    // A missing device wins over a refusal: even when every found device rebooted, the exit code
    // reports not found.
    if (p.lookup.missing() > 0) return kExitNotFound;
    return report.outcome == Outcome::done ? kExitOk : kExitRefused;
}

int run_erase(const DeviceCommandOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    Prepared p;
    if (const auto code = prepare(o, in, err, p, true)) return *code;
    DeviceRecord& device = *p.lookup.targets().front();
    CommandLineOperator op(err, o, *p.credentials);
    DiscoveryWorkstation workstation(p.lookup.service());
    CommandContext c(op, workstation);
    op.provide_forms(c.forms);
    c.selection = {{&device}, &device};
    // Taken before the erase so the success line names the device as found.
    const std::string name = describe_device(device);
    if (erase(c).outcome != Outcome::done) return kExitRefused;
    out << "erase sent to " << name << '\n';
    return kExitOk;
}

} // namespace nw::cli
