/*
 * Finds programs along a PATH-style list and starts them with posix_spawn from an argument vector,
 * handing them this process's environment. start_detached() and run_to_end() both go through
 * spawn(), which resolves argv[0] with find_program() first. The first puts the child in a session
 * of its own and reaps it on a detached thread; the second polls it until it ends or its time runs
 * out.
 */
#include "platform/process.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nw {

namespace {

bool is_executable_file(const std::string& file) {
    struct stat st {};
    // access() checks against the real user and group ids.
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

// The pointers point into the strings of `argv`, so the result is valid only while `argv` lives
// unchanged; the closing null is the end mark posix_spawn needs.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    out.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

int spawn(const std::vector<std::string>& argv, bool new_session, pid_t& pid) {
    if (argv.empty() || argv[0].empty()) return EINVAL;
    const auto file = find_program(argv[0]);
    if (!file) return ENOENT;
    posix_spawnattr_t attr;
    if (int rc = ::posix_spawnattr_init(&attr); rc != 0) return rc;
    if (new_session) (void)::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::vector<char*> args = c_argv(argv);
    // With null file actions the child shares the standard streams and every descriptor not marked
    // close-on-exec; posix_spawn returns its error number instead of setting errno.
    const int rc = ::posix_spawn(&pid, file->c_str(), nullptr, &attr, args.data(), environ);
    ::posix_spawnattr_destroy(&attr);
    return rc;
}

} // namespace

std::optional<std::string> find_program(std::string_view name, const char* path) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string_view::npos) {
        std::string file(name);
        if (is_executable_file(file)) return file;
        return std::nullopt;
    }
    if (path == nullptr) path = std::getenv("PATH");
    if (path == nullptr) path = "/usr/local/bin:/usr/bin:/bin";
    std::string_view rest(path);
    while (true) {
        const std::size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        // An empty entry means the current directory: "/bin::/usr/bin" tries /bin, then ., then
        // /usr/bin.
        if (dir.empty()) dir = ".";
        std::string file = dir + "/" + std::string(name);
        if (is_executable_file(file)) return file;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

int start_detached(const std::vector<std::string>& argv) {
    pid_t pid = 0;
    if (int rc = spawn(argv, true, pid); rc != 0) return rc;
    // The started program may outlive this one; until then nobody else waits for it, so a small
    // thread does, lest it stay a zombie after it ends.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

int run_to_end(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    pid_t pid = 0;
    if (spawn(argv, false, pid) != 0) return -1;
    const auto give_up = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (true) {
        // Polled every 20 ms, so a 1000 ms limit allows about 50 checks.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= give_up) {
            ::kill(pid, SIGKILL);
            // After SIGKILL the child is reaped with a blocking wait, so no zombie is left.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string self_program() {
    char buffer[PATH_MAX];
    // readlink adds no terminator, so the length it returns bounds the string.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

} // namespace nw
