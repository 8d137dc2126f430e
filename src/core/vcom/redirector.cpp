/*
 * Drives the virtual COM daemon over a Unix stream socket with a line protocol: one request line,
 * then one reply line that parse_vcom_reply() reads. VcomRedirector connects in its constructor
 * and turns each port operation into a verb, a port name and an optional field. The first failure
 * of any kind is recorded and printed once, and every later call is then refused. The destructor
 * sends COMMIT when nothing has failed. vcomd_answers() checks a daemon with PING;
 * ensure_vcomd_running() spawns one detached when none answers and polls until it does.
 */
#include "vcom/redirector.h"

#include "platform/log.h"
#include "vcom/vcom_paths.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <thread>

extern char** environ;

namespace nw {

namespace {

// Time allowed for one reply line from the daemon.
constexpr int kReplyTimeoutMs = 5000;
// Unterminated reply bytes beyond this are refused as a protocol error.
constexpr std::size_t kMaxReplyLine = 64 * 1024;

// Returns the descriptor, or -1 with errno in `error`. The path must be shorter than sun_path, and
// `a` starts zeroed, so the copied path still ends with a zero byte.
int connect_unix(const std::filesystem::path& path, int& error) {
    sockaddr_un a{};
    if (path.string().size() >= sizeof a.sun_path) {
        error = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.string().size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

// Loops over partial sends and EINTR. MSG_NOSIGNAL makes a closed peer return an error instead of
// raising SIGPIPE.
bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// One line from `fd` (without its ending), bounded in time and length.
std::optional<std::string> read_line(int fd, std::string& pending, int timeout_ms, int& error) {
    // One deadline covers the whole line across however many reads it takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        // Bytes after the newline stay in `pending` for the next call, so each caller must pass
        // the same buffer every time.
        if (const std::size_t nl = pending.find('\n'); nl != std::string::npos) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        // The length check runs only while no newline is buffered, so the buffer can exceed the
        // limit by up to one 4096-byte read before it is refused.
        if (pending.size() > kMaxReplyLine) {
            error = EPROTO;
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            error = ETIMEDOUT;
            return std::nullopt;
        }
        pollfd p{fd, POLLIN, 0};
        // Polls only for the time left. After EINTR or a timeout the loop recomputes `left` and
        // ends with ETIMEDOUT once it reaches 0.
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            error = errno;
            return std::nullopt;
        }
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        // A read of 0 means the daemon closed the connection.
        if (got == 0) {
            error = ECONNRESET;
            return std::nullopt;
        }
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return std::nullopt;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
    }
}

// Accepts one non-empty word of printable ASCII: "COM3" passes, while "COM3 x", a control byte or
// a byte of 0x7F or more fails.
bool plain_word(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F) return false;
    return true;
}

std::filesystem::path program_beside_executable() {
    char self[4096] = {};
    // readlink does not add a terminating zero, so exactly `n` bytes are used.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    const std::filesystem::path dir =
        std::filesystem::path(std::string(self, static_cast<std::size_t>(n))).parent_path();
    // Installed side by side; in the build tree the daemon is built in its own folder.
    for (const auto& candidate : {dir / "nodeweave-vcomd", dir.parent_path() / "vcomd" / "nodeweave-vcomd"})
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    // When neither place holds an executable, the result is empty and the caller falls back to a
    // PATH search.
    return {};
}

} // namespace

// An empty `socket` means the default path. On failure fd_ stays -1 and failed_ is set, so every
// call returns nothing.
VcomRedirector::VcomRedirector(std::ostream& errors, std::filesystem::path socket) : errors_(errors) {
    if (socket.empty()) {
        const auto path = vcomd_socket_path();
        if (!path) {
            fail("no runtime folder to find the redirector in (XDG_RUNTIME_DIR is not set)");
            return;
        }
        socket = *path;
    }
    int error = 0;
    fd_ = connect_unix(socket, error);
    if (fd_ < 0) fail(std::string(std::strerror(error)) + " (" + socket.string() + ")");
}

// A COMMIT that fails is reported through fail() like any other call.
VcomRedirector::~VcomRedirector() {
    if (fd_ >= 0) {
        // Let the daemon finish what it applies before this operation counts as done.
        if (!failed_) commit();
        ::close(fd_);
    }
}

// Only the first reason is kept and printed. It always returns false, so callers can return its
// result directly.
bool VcomRedirector::fail(const std::string& reason) {
    if (!failed_) {
        failed_ = true;
        error_ = reason;
        errors_ << "Error accessing COM API: " << reason << "\n";
        errors_.flush();
    }
    return false;
}

// Any send, read, parse or error reply puts the redirector into the failed state. A reply that is
// not ok reports its code as an errno text.
std::optional<std::string> VcomRedirector::call(const std::string& line) {
    if (failed_ || fd_ < 0) return std::nullopt;
    log_line(LogCategory::vcom, "redirector <- %s", line.c_str());
    if (!send_all(fd_, line + "\n")) {
        fail(std::strerror(errno));
        return std::nullopt;
    }
    int error = 0;
    const auto reply_line = read_line(fd_, pending_, kReplyTimeoutMs, error);
    if (!reply_line) {
        fail(std::strerror(error));
        return std::nullopt;
    }
    log_line(LogCategory::vcom, "redirector -> %s", reply_line->c_str());
    const auto reply = parse_vcom_reply(*reply_line);
    if (!reply) {
        fail(std::string(std::strerror(EPROTO)) + ": " + *reply_line);
        return std::nullopt;
    }
    if (!reply->ok) {
        fail(std::string(std::strerror(reply->code)) + ": " + reply->text);
        return std::nullopt;
    }
    return reply->text;
}

// Builds a request such as "SET COM3 remote_port=4001". Only `name` is checked, because `rest`
// comes from this file's own callers.
std::optional<std::string> VcomRedirector::call_named(std::string_view verb, std::string_view name,
                                                      std::string_view rest) {
    if (failed_) return std::nullopt;
    // A name is one word of the request line: anything else could say more than a name.
    if (!plain_word(name)) {
        fail(std::string(std::strerror(EINVAL)) + ": \"" + encode_value(name) + "\" is not a port name");
        return std::nullopt;
    }
    std::string line = std::string(verb) + " " + std::string(name);
    if (!rest.empty()) line += " " + std::string(rest);
    return call(line);
}

// The reply is a space-separated list of names. Words that parse_vcom_port_name() rejects are
// skipped, and a last word with no trailing space consumes the rest.
std::optional<std::vector<int>> VcomRedirector::ports() {
    const auto text = call("LIST");
    if (!text) return std::nullopt;
    std::vector<int> out;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t sp = rest.find(' ');
        if (const auto com = parse_vcom_port_name(rest.substr(0, sp))) out.push_back(*com);
        rest.remove_prefix(sp == std::string_view::npos ? rest.size() : sp + 1);
    }
    return out;
}

bool VcomRedirector::add(std::string_view name) {
    return call_named("ADD", name).has_value();
}
bool VcomRedirector::remove(std::string_view name) {
    return call_named("REMOVE", name).has_value();
}

// Only the text "1" means true.
std::optional<bool> VcomRedirector::is_redirector_port(std::string_view name) {
    const auto text = call_named("ISPORT", name);
    if (!text) return std::nullopt;
    return *text == "1";
}

std::optional<bool> VcomRedirector::is_available(std::string_view name) {
    const auto text = call_named("AVAIL", name);
    if (!text) return std::nullopt;
    return *text == "1";
}

// The reply's fields are applied to a default VcomPortConfig, so fields the reply leaves out keep
// their defaults.
std::optional<VcomPortConfig> VcomRedirector::item(std::string_view name) {
    const auto text = call_named("GET", name);
    if (!text) return std::nullopt;
    VcomPortPatch patch;
    VcomError error;
    if (!parse_vcom_fields(*text, patch, error)) {
        fail(std::string(std::strerror(EPROTO)) + ": " + error.text);
        return std::nullopt;
    }
    VcomPortConfig config;
    patch.apply_to(config);
    return config;
}

// The host text goes through encode_value(); the numbers and flags below need no encoding.
bool VcomRedirector::put_remote_host(std::string_view name, std::string_view host) {
    return call_named("SET", name, "remote_host=" + encode_value(host)).has_value();
}
bool VcomRedirector::put_remote_port(std::string_view name, int port) {
    return call_named("SET", name, "remote_port=" + std::to_string(port)).has_value();
}
bool VcomRedirector::put_listen_port(std::string_view name, int port) {
    return call_named("SET", name, "listen_port=" + std::to_string(port)).has_value();
}
bool VcomRedirector::put_listen_enabled(std::string_view name, bool on) {
    return call_named("SET", name, on ? "listen_enabled=1" : "listen_enabled=0").has_value();
}
bool VcomRedirector::put_connect_enabled(std::string_view name, bool on) {
    return call_named("SET", name, on ? "connect_enabled=1" : "connect_enabled=0").has_value();
}
bool VcomRedirector::put_restore_connection(std::string_view name, bool on) {
    return call_named("SET", name, on ? "restore_connection=1" : "restore_connection=0").has_value();
}

std::optional<std::vector<std::pair<std::string, std::string>>>
VcomRedirector::status(std::string_view name) {
    const auto text = call_named("STATUS", name);
    if (!text) return std::nullopt;
    // Text that split_fields() cannot split is a protocol error and puts the redirector into the
    // failed state.
    auto fields = split_fields(*text);
    if (!fields) {
        fail(std::string(std::strerror(EPROTO)) + ": " + *text);
        return std::nullopt;
    }
    return fields;
}

bool VcomRedirector::commit() {
    return call("COMMIT").has_value();
}

bool VcomRedirector::unmap(std::string_view name) {
    // Connect is disabled, then listen, then the port is removed. `&&` stops at the first failure,
    // and the later steps are then not sent.
    return put_connect_enabled(name, false) && put_listen_enabled(name, false) && remove(name);
}

// Uses its own short-lived connection with a 1 s reply wait. It succeeds only on a reply line that
// starts with "OK".
bool vcomd_answers(const std::filesystem::path& socket) {
    int error = 0;
    const int fd = connect_unix(socket, error);
    if (fd < 0) return false;
    std::string pending;
    const bool ok = send_all(fd, "PING\n") && [&] {
        const auto line = read_line(fd, pending, 1000, error);
        return line && line->rfind("OK", 0) == 0;
    }();
    ::close(fd);
    return ok;
}

// An empty result means the daemon answers; any other result is the reason it does not.
std::string ensure_vcomd_running(int wait_ms) {
    const auto socket = vcomd_socket_path();
    if (!socket) return "no runtime folder for the virtual COM daemon (XDG_RUNTIME_DIR is not set)";
    if (vcomd_answers(*socket)) return {};
    // When NODEWEAVE_VCOMD_SOCKET is set and non-empty, no daemon is started, and a silent socket
    // is only reported.
    if (const char* env = std::getenv("NODEWEAVE_VCOMD_SOCKET"); env && *env)
        return "nodeweave-vcomd does not answer on " + socket->string();

    const std::filesystem::path beside = program_beside_executable();
    const std::string program = beside.empty() ? std::string("nodeweave-vcomd") : beside.string();
    // Run as root (effective user 0) it starts with --system, otherwise with --user.
    std::string arg0 = program, role = ::geteuid() == 0 ? "--system" : "--user";
    char* argv[] = {arg0.data(), role.data(), nullptr};

    posix_spawn_file_actions_t files;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attr);
    // Standard input, output and error of the child go to /dev/null.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    // The child starts with no blocked signals and with SIGPIPE, SIGTERM and SIGINT reset to their
    // default action.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Its own session: it outlives this program and the terminal it ran in.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // Without a program found beside the executable, posix_spawnp searches PATH for the bare name.
    const int rc = beside.empty() ? ::posix_spawnp(&pid, program.c_str(), &files, &attr, argv, environ)
                                  : ::posix_spawn(&pid, program.c_str(), &files, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns its error number instead of setting errno.
    if (rc != 0) return "cannot start " + program + ": " + std::strerror(rc);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    // Checks every 50 ms. waitpid with WNOHANG catches a child that has already exited, reporting
    // -1 when it did not exit normally.
    while (std::chrono::steady_clock::now() < deadline) {
        if (vcomd_answers(*socket)) return {};
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return program + " ended at once (exit code " +
                   std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                   "); run it by hand to see why";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return program + " was started but does not answer on " + socket->string();
}

} // namespace nw
