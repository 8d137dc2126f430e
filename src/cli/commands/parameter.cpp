// The parameter command: one parameter file to one "Lu_Normal" device over FTP. The FTP user name
// comes from NODEWEAVE_FTP_USER, the password from NODEWEAVE_FTP_PASSWORD or the first line of
// standard input; neither is ever taken from the command line.
#include "command_set.h"
#include "device_options.h"
#include "exit_codes.h"
#include "terminal_input.h"
#include "terminal_operator.h"

#include "commands/discovery_workstation.h"
#include "commands/parameter.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace nw::cli {

namespace {

// The options of the parameter command, bound by add_parameter_commands.
struct ParameterOptions {
    DeviceOptions device;
    std::string file;
    bool yes = false;
};

// The FTP user and password are settled before prepare_devices is handed the same input stream.
// The password line is therefore consumed first.
int run_parameter(const ParameterOptions& o, std::istream& in, std::ostream& out, std::ostream& err) {
    FtpLoginAnswer login;
    // An empty NODEWEAVE_FTP_USER counts as unset and leads to the usage error below.
    if (const char* user = std::getenv("NODEWEAVE_FTP_USER"); user && *user) login.user_name = user;
    if (login.user_name.empty()) {
        err << "nodeweave: set NODEWEAVE_FTP_USER to the device's FTP user name\n";
        return kExitUsage;
    }
    // --password-stdin forces a read from input even when the variable is set. A set but empty
    // NODEWEAVE_FTP_PASSWORD is taken as the password.
    if (const char* password = std::getenv("NODEWEAVE_FTP_PASSWORD"); password && !o.device.password_stdin) {
        login.password = password;
    } else {
        // The prompt is written only when reading the real std::cin interactively, so piped input
        // gets no prompt text.
        if (&in == &std::cin && interactive()) err << "FTP password: " << std::flush;
        const auto line = read_secret_line(in);
        if (!line) {
            err << "nodeweave: no FTP password (NODEWEAVE_FTP_PASSWORD or the first line of standard "
                   "input)\n";
            return kExitUsage;
        }
        login.password = *line;
    }

    PreparedDevices p;
    if (const auto code = prepare_devices(o.device, in, err, p)) return *code;
    // No device answered the lookup, so nothing is sent.
    if (p.lookup.targets().empty()) return kExitNotFound;
    // Only the first target is used. The copy is the record the selection points to until return.
    DeviceRecord device = *p.lookup.targets().front();

    TerminalOperator op(err, o.yes);
    op.set_information_stream(&out);
    DiscoveryWorkstation workstation(p.lookup.service());
    CommandContext c(op, workstation);
    c.exchange.catalog = p.catalog;
    c.selection.selected = {&device};
    c.selection.first = &device;
    ParameterRequest request;
    request.file = o.file;
    request.credentials = login;
    const Report report = download_parameter_file(c, request);
    // Unlike firmware and settings, a device missing from the lookup is not checked here. The exit
    // code comes from the report alone.
    return exit_code_of(report.outcome);
}

} // namespace

void add_parameter_commands(CommandSet& commands) {
    CLI::App& app = commands.app();
    auto o = std::make_shared<ParameterOptions>();
    CLI::App* cmd =
        app.add_subcommand("parameter", "Download a parameter file to a Lu_Normal device over FTP");
    DeviceOptionSet takes;
    takes.catalog = true;
    // The lookup asks for no device login, because run_parameter reads the FTP credentials itself.
    takes.login = DeviceOptionSet::Login::unused;
    takes.device_help = "The device (its FTP server) to download the file to";
    takes.password_help = "Read the FTP password from the first line of standard input even when "
                          "NODEWEAVE_FTP_PASSWORD is set; the FTP user name is NODEWEAVE_FTP_USER";
    add_device_options(*cmd, o->device, takes);
    cmd->add_option("--file", o->file, "The parameter file; it is stored under its own name")
        ->type_name("FILE")
        ->required();
    cmd->add_flag("--yes", o->yes, "Confirm that the device's model takes parameter files");
    commands.add(cmd, [o](const Streams& io) { return run_parameter(*o, io.in, io.out, io.err); });
}

} // namespace nw::cli
