/*
 * Reads the operator's input for the device commands: a login password from standard input or the
 * environment, a secret line with echo off at a terminal, and yes/no answers. read_login_password
 * goes through read_secret_line, which wraps the shared line reader in an EchoOff guard that
 * restores the terminal settings when it leaves scope.
 */
#include "terminal_input.h"

#include "commands/login_commands.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>

namespace nw::cli {

namespace {

// Turns the terminal's echo off for as long as it lives.
class EchoOff {
public:
    EchoOff() {
        // When the settings cannot be read, for example when standard input is not a terminal,
        // nothing changes and the destructor restores nothing.
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    bool active() const { return active_; }

private:
    termios saved_{};
    bool active_ = false;
};

std::optional<std::string> read_line(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

} // namespace

std::optional<std::string> read_login_password(bool from_stdin, std::istream& in, std::ostream& err) {
    std::string password;
    if (from_stdin) {
        const auto line = read_secret_line(in);
        if (!line) {
            err << "nodeweave: --password-stdin: no password on standard input\n";
            return std::nullopt;
        }
        password = *line;
    } else if (const char* env = std::getenv("NODEWEAVE_PASSWORD")) {
        password = env;
    }
    if (password.size() >= kLoginTextLimit) {
        err << "nodeweave: The characters of password is too long!\n";
        return std::nullopt;
    }
    return password;
}

bool interactive() { return ::isatty(STDIN_FILENO) == 1; }

std::optional<std::string> read_secret_line(std::istream& in) {
    // Echo is turned off only for std::cin at a terminal; other streams and piped input are read
    // as they are.
    if (&in != &std::cin || !interactive()) return read_line(in);
    std::optional<std::string> line;
    {
        EchoOff quiet;
        line = read_line(in);
        if (quiet.active()) std::cerr << '\n'; // the Enter that was not echoed
    }
    return line;
}

bool confirm(std::ostream& err, const std::string& question) {
    err << question << " [y/N] " << std::flush;
    // The answer always comes from std::cin. End of input counts as No, and "Y" or "YES" count as
    // yes after lowering.
    auto answer = read_line(std::cin);
    if (!answer) return false;
    std::transform(answer->begin(), answer->end(), answer->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return *answer == "y" || *answer == "yes";
}

} // namespace nw::cli
