/*
 * Gives the integration tests their access to the test network. It checks the environment switch,
 * parses the fleet file once and looks devices up by address, reads the simulator's datagram log,
 * talks to the simulator's control socket and runs child processes with their output captured.
 * Paths come from environment variables, with build-time defaults. fleet_record is built on
 * fleet_device, which is built on fleet_devices and the cached fleet. run_process relies on drain
 * to empty both pipes before it waits for the child.
 */
#include "testnet_env.h"

#include "common/fixed_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

// posix_spawn passes this environment on, so child processes inherit variables a test has set,
// such as NODEWEAVE_PASSWORD.
extern char** environ;

namespace nw::testing {

namespace {

std::string env_or(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return value && *value ? value : fallback;
}

// Reads both pipes until the child closes them, bounded in time.
void drain(int out_fd, int err_fd, std::string& out, std::string& err, int timeout_ms) {
    // One deadline covers the whole drain. Each poll waits at most 200 ms, so the deadline is
    // checked even while the child writes nothing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        // A poll error or a timeout simply retries until the deadline.
        if (::poll(fds, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP is accepted so that a closed pipe is read once more, returns 0 and is marked
            // done. Setting the descriptor to -1 makes poll ignore that entry.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            // End of file or a read error closes that stream for the loop. When the deadline
            // passes, data still in the pipes is not read.
            if (n <= 0) {
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? out : err).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
}

} // namespace

// Only the variable's presence is checked, so even an empty value counts as inside the network.
bool in_testnet() { return std::getenv("NODEWEAVE_TESTNET") != nullptr; }

const nlohmann::json& fleet() {
    // The fleet is parsed on the first call only. If the file is missing or fails to parse, the
    // exception leaves the static uninitialised, and the next call tries again.
    static const nlohmann::json parsed = [] {
        const std::string path = env_or("NODEWEAVE_TESTNET_FLEET", NODEWEAVE_SOURCE_DIR "/data/demo-fleet.json");
        std::ifstream in(path);
        if (!in) throw std::runtime_error("cannot read fleet file " + path);
        return nlohmann::json::parse(in);
    }();
    return parsed;
}

std::vector<nlohmann::json> fleet_devices() {
    std::vector<nlohmann::json> out;
    // at throws when the fleet has no "devices" key, and every device is returned as a copy.
    for (const auto& d : fleet().at("devices")) out.push_back(d);
    return out;
}

nlohmann::json fleet_device(const std::string& ip) {
    // Returns the first device whose "ip" matches, rebuilding the copied list on every call.
    for (const auto& d : fleet_devices())
        if (d.at("ip") == ip) return d;
    ADD_FAILURE() << "no device at " << ip << " in the fleet";
    return {};
}

DeviceRecord fleet_record(const std::string& ip, bool logged_in) {
    const auto d = fleet_device(ip);
    DeviceRecord r;
    put_bounded_text(r.model, sizeof r.model, d.value("model", ""));
    // The address and the fleet's MAC text are expected to parse, because the optional results are
    // dereferenced directly.
    r.ip = *parse_ipv4(ip);
    r.mac = *parse_mac(d.value("mac", ""));
    r.protocol_level = static_cast<std::uint8_t>(d.value("protocol_level", 0));
    // A fleet entry without serial_ports gives one port.
    r.serial_ports = d.value("serial_ports", 1u);
    put_bounded_text(r.user_name, sizeof r.user_name, "admin");
    // The password is filled in only for a logged-in record; otherwise that field keeps its
    // default.
    if (logged_in) put_bounded_text(r.password, sizeof r.password, d.value("password", ""));
    r.logged_in = logged_in ? 1 : 0;
    return r;
}

std::vector<nlohmann::json> sim_records() {
    std::vector<nlohmann::json> out;
    const std::string path = env_or("NODEWEAVE_SIM_RECORD", "");
    // With no log path the result is empty. Otherwise each line is parsed on its own, and lines
    // that are not JSON objects are dropped.
    if (path.empty()) return out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object()) out.push_back(std::move(j));
    }
    return out;
}

std::vector<std::uint8_t> record_bytes(const nlohmann::json& record) {
    const std::string hex = record.value("hex", "");
    std::vector<std::uint8_t> out;
    // Two hex digits make one byte, so "0a1f" gives 0x0a and 0x1f. A trailing odd digit is
    // ignored, and stoi throws on a pair that is not hex.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string sim_control(const std::string& command) {
    const std::string path = env_or("NODEWEAVE_SIM_CONTROL", "");
    // The path must fit in sun_path together with its terminating NUL, which keeps the strcpy
    // below within bounds.
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) return {};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string line = command + "\n";
        if (::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
            pollfd p{fd, POLLIN, 0};
            // Reads until a newline arrives, with up to 50 polls of 100 ms each, about five
            // seconds. A reply that never sends a newline is returned as far as it got.
            for (int tries = 0; tries < 50 && answer.find('\n') == std::string::npos; ++tries) {
                if (::poll(&p, 1, 100) <= 0) continue;
                char buf[256];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0) break;
                answer.append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(fd);
    // Only the first line is returned, without its newline.
    if (const auto nl = answer.find('\n'); nl != std::string::npos) answer.resize(nl);
    return answer;
}

ProcessResult run_process(const std::vector<std::string>& argv) {
    ProcessResult result;
    int out_pipe[2], err_pipe[2];
    // If a pipe cannot be made, the default result comes back, with exit code -1 and no output.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output and error are the pipes' write ends. The original descriptors
    // are close-on-exec, but the copies made by dup2 are not.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path. args points into the strings of
    // argv, which stay alive for the call.
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (rc == 0) {
        // The output is read before waitpid so the child cannot block on a full pipe. The whole
        // run is bounded at 120 seconds.
        drain(out_pipe[0], err_pipe[0], result.out, result.err, 120000);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal gives exit code -1.
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return result;
}

// NODEWEAVE_CLI, when set and not empty, overrides the path built into the tests.
std::string cli_path() { return env_or("NODEWEAVE_CLI", NODEWEAVE_CLI_PATH); }

} // namespace nw::testing
