/*
 * Implements the process side of launching: environment lookups, a detached starter, the choice of
 * terminal emulator, the argument vectors for the web page, Telnet and ping, and the ping console
 * entry point. terminal_command wraps an inner vector such as ping_console_command's, and the
 * program re-runs itself with kPingConsoleOption. run_ping_console_if_asked then catches that
 * option, runs the bounded ping and waits for Enter.
 */
#include "tools/launchers.h"

#include "platform/process.h"

#include <cstdlib>
#include <istream>
#include <ostream>
#include <string_view>

namespace nw {

namespace {
// ping -c 4 gives up on its own only when replies come back; -w bounds the whole run.
constexpr const char* kPingCount = "4";
constexpr const char* kPingDeadlineSeconds = "20";
// The console waits for ping a little longer than ping's own deadline.
constexpr std::chrono::milliseconds kPingConsoleLimit{25000};
} // namespace

LaunchEnvironment system_launch_environment() {
    LaunchEnvironment env;
    env.getenv = [](const char* variable) -> std::optional<std::string> {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset, so TERMINAL="" falls through to xdg-terminal-exec.
        if (value == nullptr || *value == '\0') return std::nullopt;
        return std::string(value);
    };
    env.find_program = [](const std::string& name) { return nw::find_program(name); };
    return env;
}

std::string Launcher::self_program() {
    return nw::self_program();
}

int SystemLauncher::start(const std::vector<std::string>& argv) {
    return start_detached(argv);
}

bool SystemLauncher::open_url(const std::string& url) {
    // True only means xdg-open could be started (start answered 0), not that the page opened.
    return start({"xdg-open", url}) == 0;
}

Launcher& system_launcher() {
    // One launcher for the whole process, created on the first call.
    static SystemLauncher launcher;
    return launcher;
}

std::optional<std::vector<std::string>> terminal_command(const std::vector<std::string>& inner,
                                                         const LaunchEnvironment& env) {
    const auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), inner.begin(), inner.end());
        return head;
    };
    if (const auto preferred = env.getenv("TERMINAL")) {
        if (const auto program = env.find_program(*preferred)) return with({*program, "-e"});
    }
    if (const auto program = env.find_program("xdg-terminal-exec")) return with({*program});
    if (const auto program = env.find_program("x-terminal-emulator")) return with({*program, "-e"});
    return std::nullopt;
}

std::string device_url(Ipv4 ip) {
    return "http://" + format_ipv4(ip);
}

std::vector<std::string> telnet_command(Ipv4 ip) {
    return {"telnet", format_ipv4(ip)};
}

std::vector<std::string> ping_command(Ipv4 ip) {
    return {"ping", "-c", kPingCount, "-w", kPingDeadlineSeconds, format_ipv4(ip)};
}

std::vector<std::string> ping_console_command(const std::string& program, Ipv4 ip) {
    return {program, kPingConsoleOption, format_ipv4(ip)};
}

std::optional<int> run_ping_console_if_asked(int argc, const char* const* argv, std::istream& in,
                                             std::ostream& out) {
    if (argc < 2 || std::string_view(argv[1]) != kPingConsoleOption) return std::nullopt;
    // Exactly one address argument is accepted; a missing, extra or malformed one gives the usage
    // text and status 2.
    const auto ip = argc == 3 ? parse_ipv4(argv[2]) : std::nullopt;
    if (!ip) {
        out << "usage: " << argv[0] << ' ' << kPingConsoleOption << " a.b.c.d\n";
        return 2;
    }
    // Stays -1 when no ping exists, so the console still waits for Enter and then exits with 1.
    int status = -1;
    if (!find_program("ping")) {
        out << "No ping program is installed (Debian package \"iputils-ping\").\n";
    } else {
        // Flushed first so this program's pending text appears before ping's output in the shared
        // terminal.
        out.flush();
        status = run_to_end(ping_command(*ip), kPingConsoleLimit);
    }
    out << "\nPress Enter to close this window.\n";
    out.flush();
    std::string line;
    // Waiting for a line (or end of input) keeps the terminal window open until the user has read
    // the result.
    std::getline(in, line);
    return status < 0 ? 1 : status;
}

} // namespace nw
