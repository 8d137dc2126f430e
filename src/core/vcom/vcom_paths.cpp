/*
 * Works out where the virtual COM daemon and its clients keep their socket, port links, state and
 * lock, using the environment and the user database. The system layout is fixed. A user's layout
 * hangs off the runtime directory: XDG_RUNTIME_DIR, else /run/user/<uid> when that is a directory
 * the user owns. Its state goes under XDG_STATE_HOME, else the home directory, else the runtime
 * directory. vcomd_socket_path chooses among these for a client, with an environment override
 * first. Every lookup reads the environment afresh.
 */
#include "vcom/vcom_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace nw {

namespace {

// Returns empty for an unset, empty or relative value, so callers test empty() for "not given".
std::filesystem::path absolute_env(const char* name) {
    const char* value = std::getenv(name);
    // Relative XDG paths are invalid and ignored, as the XDG base directory rules say.
    if (value && *value && std::filesystem::path(value).is_absolute()) return value;
    return {};
}

std::filesystem::path home_directory() {
    // HOME wins even when it differs from the password database entry; the database is asked only
    // when HOME is unset or empty.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // sysconf can return -1 when no limit is known, hence the 16384-byte fallback buffer.
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with `found` null when the uid has no entry, so both are tested; an
    // empty pw_dir counts as no home.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return {};
}

std::filesystem::path runtime_dir() {
    if (auto dir = absolute_env("XDG_RUNTIME_DIR"); !dir.empty()) return dir;
    const std::filesystem::path candidate = "/run/user/" + std::to_string(::getuid());
    struct stat st {};
    // The owner check keeps a directory of another uid, or a non-directory, from being used as
    // this user's runtime directory.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
        return candidate;
    return {};
}

} // namespace

VcomdPaths system_vcomd_paths() {
    return VcomdPaths{"/run/nodeweave-vcomd.sock", "/dev", "/var/lib/nodeweave/vcomd.state",
                      "/run/nodeweave-vcomd.lock"};
}

std::optional<VcomdPaths> user_vcomd_paths() {
    const std::filesystem::path runtime = runtime_dir();
    if (runtime.empty()) return std::nullopt;
    std::filesystem::path state = absolute_env("XDG_STATE_HOME");
    if (state.empty()) {
        // A user without a home folder (a service account) keeps the state beside the socket.
        const std::filesystem::path home = home_directory();
        std::error_code ec;
        // The error_code overload does not throw; an error counts as "not a directory" and sends
        // the state to the runtime directory.
        state = home.empty() || !std::filesystem::is_directory(home, ec) ? runtime : home / ".local" / "state";
    }
    const std::filesystem::path dir = runtime / "nodeweave";
    return VcomdPaths{dir / "control.sock", dir, state / "nodeweave" / "vcomd.state", dir / "vcomd.lock"};
}

VcomdPaths vcomd_paths_in(const std::filesystem::path& directory) {
    return VcomdPaths{directory / "control.sock", directory, directory / "vcomd.state",
                      directory / "vcomd.lock"};
}

std::optional<std::filesystem::path> vcomd_socket_path() {
    if (const char* env = std::getenv("NODEWEAVE_VCOMD_SOCKET"); env && *env)
        return std::filesystem::path(env);
    // The effective uid is tested, so a process running with root's effective uid talks to the
    // system daemon.
    if (::geteuid() == 0) return system_vcomd_paths().socket;
    if (auto paths = user_vcomd_paths()) return paths->socket;
    return std::nullopt;
}

std::string vcom_link_name(int com) {
    return "ttyNW" + std::to_string(com);
}

std::filesystem::path user_data_dir() {
    if (auto dir = absolute_env("XDG_DATA_HOME"); !dir.empty()) return dir / "nodeweave";
    const std::filesystem::path home = home_directory();
    if (home.empty()) return {};
    return home / ".local" / "share" / "nodeweave";
}

} // namespace nw
