// The one-datagram device commands: network set, locate, reboot and erase. Each finds its devices
// first (a unicast search for an IP address, a limited-broadcast search filtered by MAC for a MAC
// address), then runs the same command logic as the desktop program, with the command line
// answering the dialogs. Credentials come from NODEWEAVE_USER (default "admin") and
// NODEWEAVE_PASSWORD or standard input, never from the command line.
#include "command_set.h"
#include "device_options.h"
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
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace nw::cli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMaxLocateSeconds = 3600;

struct DeviceCommandOptions {
    DeviceOptions device; // --device IP|MAC (reboot takes several), --password-stdin, --wait, --bind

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

// The command line as the operator: messages on standard error, one line each; the dialogs
// answered from the options and the environment.
class CommandLineOperator : public TerminalOperator,
                            public Form<LoginPrompt>,
                            public Form<NetworkSettingsPrompt>,
                            public Form<EraseConfirmPrompt>,
                            public Form<ErasingFlashPrompt> {
public:
    CommandLineOperator(std::ostream& err, const DeviceCommandOptions& o, Credentials credentials)
        : TerminalOperator(err, false), err_(err), options_(o), credentials_(std::move(credentials)) {}

    bool refused_form = false; // the network settings did not pass the dialog's rules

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
        if (buttons.has(Button::yes)) {
            if (options_.force) {
                line("(yes, --force) ", text);
                return Button::yes;
            }
            if (interactive() && !options_.device.password_stdin)
                return confirm(err_, "nodeweave: " + one_line(text)) ? Button::yes : Button::no;
            line("(no; --force answers yes) ", text);
            return Button::no;
        }
        line(options_.yes ? "(OK, --yes) " : "(cancelled; --yes answers OK) ", text);
        return options_.yes ? Button::ok : escape_button(buttons);
    }
    std::optional<LoginAnswer> ask(const LoginPrompt& prompt) override {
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
        if (options_.new_ip || options_.netmask || options_.gateway) form.dhcp = false;
        if (options_.new_ip) form.ip = *options_.new_ip;
        if (options_.netmask) form.netmask = *options_.netmask;
        if (options_.gateway) form.gateway = *options_.gateway;
        if (options_.host_name) form.host_name = *options_.host_name;
        if (options_.ip2) form.ip2 = *options_.ip2;
        if (const auto problem = prompt.check(form)) {
            message(problem->text, MessageKind::error);
            refused_form = true;
            return std::nullopt;
        }
        return form;
    }
    std::optional<bool> ask(const EraseConfirmPrompt&) override {
        line(options_.yes ? "(Continue, --yes) " : "(Quit; --yes continues) ",
             "Erase Confirming: erasing wipes the file system of the device and may damage it if used improperly.");
        if (!options_.yes) return std::nullopt;
        return true;
    }
    std::optional<bool> ask(const ErasingFlashPrompt&) override {
        if (!options_.progress) return true;
        // As the desktop program's window: a step every 300 ms; a line every tenth step.
        for (int step = 1; step <= kEraseSteps; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kEraseStepMs));
            if (step % 10 == 0) err_ << "nodeweave: The device is erasing flash, please wait... " << step << "%\n";
        }
        return true;
    }

private:
    std::ostream& err_;
    const DeviceCommandOptions& options_;
    Credentials credentials_;
};

int run_network_set(const DeviceCommandOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    if (o.dhcp && (o.new_ip || o.netmask || o.gateway)) {
        err << "nodeweave: --dhcp excludes --new-ip, --netmask and --gateway\n";
        return kExitUsage;
    }
    PreparedDevices p;
    if (const auto code = prepare_devices(o.device, in, err, p)) return *code;
    DeviceRecord& device = *p.lookup.targets().front();
    if (o.ip2 && !is_two_address_model(device)) {
        err << "nodeweave: --ip2 is for the two-address model " << kTwoAddressModel << ", not "
            << bounded_text(device.model, sizeof device.model) << '\n';
        return kExitUsage;
    }
    CommandLineOperator op(err, o, p.credentials);
    DiscoveryWorkstation workstation(p.lookup.service());
    CommandContext c(op, workstation);
    op.provide_forms(c.forms);
    c.selection = {{&device}, &device};
    const std::string before = describe_device(device);
    const Report report = network_settings(c, icmp_address_probe());
    if (report.outcome == Outcome::done) {
        out << "network settings sent to " << before << '\n';
        return kExitOk;
    }
    return op.refused_form ? kExitUsage : kExitRefused;
}

int run_locate(const DeviceCommandOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    if (!(o.duration >= 0) || o.duration > kMaxLocateSeconds) {
        err << "nodeweave: --duration must be between 0 and 3600 seconds\n";
        return kExitUsage;
    }
    if (o.off && o.duration > 0) {
        err << "nodeweave: --off excludes --duration\n";
        return kExitUsage;
    }
    PreparedDevices p;
    if (const auto code = prepare_devices(o.device, in, err, p)) return *code;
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
        toggle_locate(c);
        out << "locating stopped for " << describe_device(device) << '\n';
    }
    return kExitOk;
}

int run_reboot(const DeviceCommandOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    // Devices that answer are rebooted even when others named with them do not.
    PreparedDevices p;
    if (const auto code = prepare_devices(o.device, in, err, p)) return *code;
    CommandLineOperator op(err, o, p.credentials);
    DiscoveryWorkstation workstation(p.lookup.service());
    CommandContext c(op, workstation);
    op.provide_forms(c.forms);
    c.selection = {p.lookup.targets(), p.lookup.targets().front()};
    const Report report = reboot(c);
    for (const DeviceOutcome& d : report.devices)
        out << (d.outcome == Outcome::done ? "reboot sent to " : "reboot NOT sent to ") << describe_device(*d.record)
            << '\n';
    if (p.lookup.missing() > 0) return kExitNotFound;
    return report.outcome == Outcome::done ? kExitOk : kExitRefused;
}

int run_erase(const DeviceCommandOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    PreparedDevices p;
    if (const auto code = prepare_devices(o.device, in, err, p)) return *code;
    DeviceRecord& device = *p.lookup.targets().front();
    CommandLineOperator op(err, o, p.credentials);
    DiscoveryWorkstation workstation(p.lookup.service());
    CommandContext c(op, workstation);
    op.provide_forms(c.forms);
    c.selection = {{&device}, &device};
    const std::string name = describe_device(device);
    if (erase(c).outcome != Outcome::done) return kExitRefused;
    out << "erase sent to " << name << '\n';
    return kExitOk;
}

} // namespace

void add_device_commands(CommandSet& commands) {
    CLI::App& app = commands.app();
    DeviceOptionSet takes;
    takes.names = DeviceOptionSet::Names::ip_or_mac;
    takes.login = DeviceOptionSet::Login::user_and_password;
    // The command's options, and what it runs with them.
    const auto add = [&commands](CLI::App* cmd, const DeviceOptionSet& takes,
                                 int (*run)(const DeviceCommandOptions&, std::istream&, std::ostream&, std::ostream&)) {
        auto o = std::make_shared<DeviceCommandOptions>();
        add_device_options(*cmd, o->device, takes);
        commands.add(cmd, [o, run](const Streams& io) { return run(*o, io.in, io.out, io.err); });
        return o;
    };

    CLI::App* network = app.add_subcommand("network", "Change a device's network settings");
    network->require_subcommand(1);
    CLI::App* network_set = network->add_subcommand(
        "set", "Send new network settings (fields left out keep the device's values); no reply is awaited");
    const auto settings = add(network_set, takes, run_network_set);
    auto* new_ip = network_set->add_option("--new-ip", settings->new_ip, "New static IP address")->type_name("A");
    auto* netmask = network_set->add_option("--netmask", settings->netmask, "New subnet mask")->type_name("M");
    auto* gateway = network_set->add_option("--gateway", settings->gateway, "New gateway")->type_name("G");
    auto* dhcp = network_set->add_flag("--dhcp", settings->dhcp, "Obtain the address by DHCP (sends 0.0.0.0 for all three)");
    dhcp->excludes(new_ip)->excludes(netmask)->excludes(gateway);
    network_set->add_option("--host-name", settings->host_name, "Host name, at most 16 characters")->type_name("H");
    network_set->add_option("--ip2", settings->ip2, "Second address of the two-address model; empty for none")
        ->type_name("A");
    network_set->add_flag("--force", settings->force, "Go on when the new static address already answers a ping");

    CLI::App* locate = app.add_subcommand("locate", "Make a device signal its position");
    const auto signal = add(locate, takes, run_locate);
    auto* off = locate->add_flag("--off", signal->off, "Stop locating (sends nothing)");
    auto* duration =
        locate->add_option("--duration", signal->duration, "Repeat the request every 3 seconds for this many seconds")
            ->type_name("S");
    off->excludes(duration);

    DeviceOptionSet several = takes;
    several.several = true;
    several.device_help = "Device IP address (unicast search) or MAC address (limited-broadcast search); repeat for "
                          "several, the first is rebooted first";
    add(app.add_subcommand("reboot", "Restart devices"), several, run_reboot);

    CLI::App* erase_cmd = app.add_subcommand("erase", "Erase a device's flash file system (only some models offer it)");
    const auto wipe = add(erase_cmd, takes, run_erase);
    erase_cmd->add_flag("--yes", wipe->yes, "Answer the warning and \"Erase Confirming\" with Continue");
    erase_cmd->add_flag("--progress", wipe->progress, "Wait through the 30-second erasing progress");
}

} // namespace nw::cli
