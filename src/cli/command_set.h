// The subcommands of the command-line tool and what each runs once the command line is parsed.
// Each command family (commands/*.cpp) adds its subcommands and options to the app here.
#pragma once

#include <functional>
#include <iosfwd>
#include <utility>
#include <vector>

namespace CLI {
class App;
}

namespace nw::cli {

struct Streams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

// Runs a parsed subcommand; returns the exit code.
using CommandRunner = std::function<int(const Streams&)>;

class CommandSet {
  public:
    explicit CommandSet(CLI::App& app) : app_(app) {}
    CommandSet(const CommandSet&) = delete;
    CommandSet& operator=(const CommandSet&) = delete;

    CLI::App& app() { return app_; }
    // `run` runs when the command line chose `command`; what it needs of the options it holds.
    void add(CLI::App* command, CommandRunner run) { entries_.emplace_back(command, std::move(run)); }
    // The runner of the subcommand the command line chose; nothing when it chose none.
    const CommandRunner* chosen() const;

  private:
    CLI::App& app_;
    std::vector<std::pair<CLI::App*, CommandRunner>> entries_;
};

// The command families, in the order `nodeweave --help` lists them.
void add_search_command(CommandSet& commands);    // search
void add_config_commands(CommandSet& commands);   // type, port get|set, snmp get|set, info
void add_security_commands(CommandSet& commands); // login, password
void add_device_commands(CommandSet& commands);   // network set, locate, reboot, erase
void add_settings_file_commands(CommandSet& commands); // export, import, diff
void add_firmware_commands(CommandSet& commands);      // firmware
void add_vcom_commands(CommandSet& commands);          // vcom list|status|map|unmap|apply|sync
void add_parameter_commands(CommandSet& commands);     // parameter
void add_tools_commands(CommandSet& commands);         // open, reach, pair

} // namespace nw::cli
