// nodeweave-vcomd: virtual COM ports (pseudo-terminals) bridged to TCP. Started without arguments
// it stays in the foreground, as a systemd service expects, and serves the system's ports when run
// as root, else the ports of the user who runs it.
#include "daemon.h"

#include "platform/log.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Turns the command line into DaemonOptions and hands them to run_daemon, whose result becomes the
// process's exit code. The flags are read in one pass. The path flags are only collected during
// that pass and are applied once the base paths are chosen, so --socket, --link-dir and
// --state-file override what --dir, --system or the user default gave, wherever they appear on the
// line. Any mistake prints a message and the usage text and exits with 2, while --help and
// --version exit with 0 as soon as they are met.
constexpr const char* kUsage =
    "usage: nodeweave-vcomd [--system | --user] [--dir DIR] [--socket PATH] [--link-dir DIR]\n"
    "                       [--state-file PATH] [--max-seconds N] [--verbose] [--foreground]\n"
    "\n"
    "  --system         the system's ports: /run/nodeweave-vcomd.sock, /dev/ttyNW<n>,\n"
    "                   /var/lib/nodeweave/vcomd.state (the default for root)\n"
    "  --user           the user's ports: $XDG_RUNTIME_DIR/nodeweave/control.sock and ttyNW<n>,\n"
    "                   $XDG_STATE_HOME/nodeweave/vcomd.state (the default for everyone else)\n"
    "  --dir DIR        everything in DIR: control.sock, ttyNW<n>, vcomd.state, vcomd.lock\n"
    "  --socket, --link-dir, --state-file   one path each, over the choice above\n"
    "  --max-seconds N  stop after N seconds (default: until SIGTERM or SIGINT)\n"
    "  --verbose        say what each port does on standard error\n"
    "  --foreground     accepted for compatibility: the daemon always stays in the foreground\n";

// Prints the message with the program's prefix to stderr, then the full usage text; main returns
// the 2 as the exit code for every command-line mistake.
int usage_error(const std::string& text) {
    std::fprintf(stderr, "nodeweave-vcomd: %s\n%s", text.c_str(), kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using nw::vcomd::DaemonOptions;
    DaemonOptions options;
    // The default follows the effective user: root serves the system's ports and anyone else their
    // own. --system and --user override it, and of the two the last one given wins.
    bool system = ::geteuid() == 0;
    std::string dir, socket, link_dir, state_file;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument as the option's value and moves i past it. It fails if there is
        // no next argument or if the value is empty, so an empty --dir is refused just like a
        // missing one.
        const auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return !into.empty();
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::puts("nodeweave-vcomd " NODEWEAVE_VERSION);
            return 0;
        } else if (arg == "--system") {
            system = true;
        } else if (arg == "--user") {
            system = false;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--foreground") {
        } else if (arg == "--dir") {
            if (!value(dir)) return usage_error("--dir needs a folder");
        } else if (arg == "--socket") {
            if (!value(socket)) return usage_error("--socket needs a path");
        } else if (arg == "--link-dir") {
            if (!value(link_dir)) return usage_error("--link-dir needs a folder");
        } else if (arg == "--state-file") {
            if (!value(state_file)) return usage_error("--state-file needs a path");
        } else if (arg == "--max-seconds") {
            std::string text;
            int seconds = 0;
            if (!value(text)) return usage_error("--max-seconds needs a number");
            // from_chars must use up the whole text: "10s" stops at 's' and is refused, as are
            // negative values and values too big for an int. 0 is accepted and means no time
            // limit.
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
            if (ec != std::errc() || end != text.data() + text.size() || seconds < 0)
                return usage_error("--max-seconds needs a number of seconds");
            options.max_seconds = seconds;
        } else {
            return usage_error("unknown argument " + std::string(arg));
        }
    }
    // --system without root is refused unless --dir is given, because then only that folder is
    // used and options.system ends up false anyway.
    if (system && ::geteuid() != 0 && dir.empty()) return usage_error("--system needs root");
    if (!dir.empty()) {
        // Relative folders are resolved against the directory the daemon was started from.
        options.paths = nw::vcomd_paths_in(std::filesystem::absolute(dir));
    } else if (system) {
        options.paths = nw::system_vcomd_paths();
    } else if (auto paths = nw::user_vcomd_paths()) {
        options.paths = *paths;
    } else {
        return usage_error("no runtime folder: set XDG_RUNTIME_DIR or give --dir");
    }
    // System mode (links in /dev, access for the dialout group) is only on with the system's
    // default paths; with --dir it stays off, even for root.
    options.system = system && dir.empty();
    if (!socket.empty()) options.paths.socket = std::filesystem::absolute(socket);
    if (!link_dir.empty()) options.paths.link_dir = std::filesystem::absolute(link_dir);
    if (!state_file.empty()) options.paths.state_file = std::filesystem::absolute(state_file);
    // --verbose also turns on the vcom log category, in addition to the per-port notes that Port
    // prints.
    if (options.verbose) nw::set_log_enabled(nw::LogCategory::vcom, true);
    return nw::vcomd::run_daemon(options);
}
