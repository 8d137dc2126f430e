/*
 * Builds the CLI11 app, lets each command family register its subcommands and their runners in a
 * CommandSet, parses the arguments and runs the runner of the chosen subcommand with the given
 * streams. Help and version requests are printed by CLI11's own exit handling; any other parse
 * error becomes one message on err and the usage exit code.
 */
#include "cli.h"

#include "command_set.h"
#include "exit_codes.h"

#include "platform/log.h"

#include <CLI/CLI.hpp>

#include <ostream>

namespace nw::cli {

const CommandRunner* CommandSet::chosen() const {
    // Entries are checked in the order they were added, and the first whose subcommand CLI11 marks
    // as parsed wins.
    for (const auto& [command, run] : entries_)
        if (command->parsed()) return &run;
    return nullptr;
}

int run(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& err) {
    CLI::App app{"Nodeweave Utility command line: find and configure device servers on the LAN."};
    app.require_subcommand(1);
    app.set_version_flag("--version", "nodeweave " NODEWEAVE_VERSION);
    app.fallthrough(); // --verbose also after the subcommand
    bool verbose = false;
    app.add_flag("-v,--verbose", verbose, "Write diagnostics (datagrams in hex) to standard error");

    CommandSet commands(app);
    add_search_command(commands);
    add_config_commands(commands);
    add_security_commands(commands);
    add_device_commands(commands);
    add_settings_file_commands(commands);
    add_firmware_commands(commands);
    add_vcom_commands(commands);
    add_parameter_commands(commands);
    add_tools_commands(commands);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        err << "nodeweave: " << e.what() << " (see --help)\n";
        return kExitUsage;
    }
    // Logging is switched on only after a successful parse, so help and parse errors print no
    // diagnostics.
    if (verbose) set_all_logs_enabled(true);

    if (const CommandRunner* chosen = commands.chosen()) return (*chosen)(Streams{in, out, err});
    return kExitUsage;
}

} // namespace nw::cli
