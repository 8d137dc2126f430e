// Outside programs for one device: its web page in the default handler, a Telnet client in a
// terminal emulator, and a short ping in a terminal that stays open until a key is pressed. Every
// program is started from an argument vector; nothing passes through a shell, and nothing is
// written to disk.
#pragma once

#include "common/address.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace nw {

// What the choice of programs looks at: the environment and the program search. Tests give their
// own; system_launch_environment() is the process's.
struct LaunchEnvironment {
    std::function<std::optional<std::string>(const char* variable)> getenv;
    std::function<std::optional<std::string>(const std::string& name)> find_program;
};
LaunchEnvironment system_launch_environment();

// Starts programs and opens addresses. The system one starts argument vectors detached and opens
// addresses with "xdg-open"; the desktop program opens them through its toolkit; tests record.
class Launcher {
  public:
    virtual ~Launcher() = default;
    // 0 when the program started, else an errno value.
    virtual int start(const std::vector<std::string>& argv) = 0;
    // Opens `url` with the desktop's default handler; false when that could not be done.
    virtual bool open_url(const std::string& url) = 0;
    // How programs are looked for.
    virtual LaunchEnvironment environment() { return system_launch_environment(); }
    // The program that runs the ping console (this program itself, with kPingConsoleOption).
    virtual std::string self_program();
};

class SystemLauncher : public Launcher {
  public:
    int start(const std::vector<std::string>& argv) override;
    bool open_url(const std::string& url) override;
};
// The launcher of programs without a toolkit of their own (the command-line tool).
Launcher& system_launcher();

// The terminal emulator command that runs `inner` (a program and its arguments), by the desktop's
// conventions in this order:
//   1. TERMINAL, the user's terminal program named in the environment: TERMINAL -e inner...
//   2. xdg-terminal-exec, the desktop's default-terminal launcher: xdg-terminal-exec inner...
//   3. x-terminal-emulator, the system's chosen terminal: x-terminal-emulator -e inner...
// A TERMINAL naming no program is passed over (it is one program name, never a command line).
// Nothing when none of them is there.
std::optional<std::vector<std::string>> terminal_command(const std::vector<std::string>& inner,
                                                         const LaunchEnvironment& env);

// "http://a.b.c.d", the device's web page.
std::string device_url(Ipv4 ip);
// telnet a.b.c.d
std::vector<std::string> telnet_command(Ipv4 ip);
// The bounded ping the console runs: four echoes, and never longer than 20 seconds in all.
std::vector<std::string> ping_command(Ipv4 ip);

// The ping console: `program --ping-console a.b.c.d` runs the bounded ping with the console's
// streams, then says so and waits for Enter before the terminal closes.
inline constexpr const char* kPingConsoleOption = "--ping-console";
std::vector<std::string> ping_console_command(const std::string& program, Ipv4 ip);
// When argv asks for the ping console, runs it and answers the exit status; nothing otherwise.
std::optional<int> run_ping_console_if_asked(int argc, const char* const* argv, std::istream& in,
                                             std::ostream& out);

} // namespace nw
