// The login commands: login checks the password, password changes it. Each finds its device
// with a unicast search first and runs the desktop program's command, the command line answering
// its dialog. No password goes on the command line.
#include "command_set.h"
#include "config_target.h"
#include "exit_codes.h"
#include "terminal_input.h"
#include "terminal_operator.h"

#include "commands/discovery_workstation.h"
#include "commands/login_commands.h"
#include "common/fixed_text.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace nw::cli {

namespace {

// The login dialog answered with the password the command line was given.
class PasswordLoginForm : public Form<LoginPrompt> {
  public:
    explicit PasswordLoginForm(std::string password) : password_(std::move(password)) {}
    std::optional<LoginAnswer> ask(const LoginPrompt& prompt) override {
        return LoginAnswer{prompt.user_name, password_, false};
    }

  private:
    std::string password_;
};

int run_login(const DeviceOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    auto t = prepare_config_target(o, in, err, code);
    if (!t) return code;
    // The same login as the desktop program's: its results on standard output, failures on
    // standard error.
    TerminalOperator op(err, false);
    op.set_information_stream(&out);
    DiscoveryWorkstation workstation(t->prepared.lookup.service());
    CommandContext c(op, workstation);
    c.exchange = t->context;
    PasswordLoginForm form(bounded_text(t->device.password, sizeof t->device.password));
    c.forms.provide<LoginPrompt>(form);
    c.selection = {{&t->device}, &t->device};
    return exit_code_of(login(c).outcome);
}

// Answers the change-password dialog with the passwords read from standard input, held to the
// dialog's rules (the device family's length limit).
class PasswordChangeForm : public Form<PasswordPrompt> {
  public:
    PasswordChangeForm(Operator& op, std::string old_password, std::string new_password)
        : op_(op), old_(std::move(old_password)), new_(std::move(new_password)) {}

    std::optional<PasswordAnswer> ask(const PasswordPrompt& prompt) override {
        PasswordAnswer a;
        a.old_password = old_;
        a.new_password = new_;
        if (const auto problem = prompt.check(a)) {
            op_.message(*problem, MessageKind::error);
            refused = true;
            return std::nullopt;
        }
        return a;
    }

    bool refused = false;

  private:
    Operator& op_;
    std::string old_, new_;
};

// The old and the new password from standard input, one per line.
int run_password(const DeviceOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    const auto old_line = read_secret_line(in);
    const auto new_line = old_line ? read_secret_line(in) : std::nullopt;
    if (!old_line || !new_line) {
        err << "nodeweave password: give the old and the new password on standard input, one per line\n";
        return kExitUsage;
    }
    const std::string& old_password = *old_line;
    const std::string& new_password = *new_line;
    // The new password is held to the family's limit once the device's type is known (20 or 8
    // characters); the old one is whatever the device holds, at most a record's 20 bytes.
    if (old_password.size() > sizeof DeviceRecord{}.password - 1) {
        err << "nodeweave: The characters of password is too long!\n";
        return kExitUsage;
    }
    int code = kExitOk;
    auto t = prepare_config_target(o, in, err, code); // standard input held the two passwords
    if (!t) return code;
    TerminalOperator op(err, false);
    op.set_information_stream(&out);
    // The change goes out as from a logged-in device whose login password is the old one.
    DeviceRecord device = t->device;
    device.logged_in = 1;
    put_bounded_text(device.password, sizeof device.password, old_password);
    DiscoveryWorkstation workstation(t->prepared.lookup.service());
    CommandContext c(op, workstation);
    c.exchange = t->context;
    PasswordChangeForm form(op, old_password, new_password);
    c.forms.provide<PasswordPrompt>(form);
    c.selection = {{&device}, &device};
    const Report report = change_password(c);
    if (form.refused) return kExitUsage;
    return exit_code_of(report.outcome);
}

} // namespace

void add_security_commands(CommandSet& commands) {
    CLI::App& app = commands.app();
    DeviceOptionSet takes;
    takes.catalog = true;

    auto login_options = std::make_shared<DeviceOptions>();
    CLI::App* login_cmd = app.add_subcommand("login", "Check that the device accepts the password");
    add_device_options(*login_cmd, *login_options, takes);
    commands.add(login_cmd, [login_options](const Streams& io) {
        return run_login(*login_options, io.in, io.out, io.err);
    });

    auto password_options = std::make_shared<DeviceOptions>();
    CLI::App* password_cmd = app.add_subcommand(
        "password", "Change the device's password (old and new password on standard input, one per line)");
    takes.login = DeviceOptionSet::Login::none; // the command reads both passwords itself
    add_device_options(*password_cmd, *password_options, takes);
    commands.add(password_cmd, [password_options](const Streams& io) {
        return run_password(*password_options, io.in, io.out, io.err);
    });
}

} // namespace nw::cli
