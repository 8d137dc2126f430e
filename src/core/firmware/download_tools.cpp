/*
 * Finds and launches the external download programs. download_tool_places and find_download_tool
 * pick the first regular file of that name, the argument builders give each tool its fixed
 * positional arguments, and start_detached runs the program through a double fork, learning of a
 * failed fork or exec over a close-on-exec pipe. The hooks keep a list of places, look the program
 * up at each call and log the outcome. The gateway hook hands over the device password in an
 * environment variable.
 */
#include "firmware/download_tools.h"

#include "common/address.h"
#include "common/fixed_text.h"
#include "platform/log.h"
#include "platform/profile_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nw {

std::vector<std::filesystem::path> download_tool_places() {
    std::vector<std::filesystem::path> places;
    std::error_code ec;
    // If the link cannot be read, the program's own folder is left out and only the data folder is
    // searched.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) places.push_back(exe.parent_path());
    if (auto data = user_data_directory(); !data.empty()) places.push_back(std::move(data));
    return places;
}

std::optional<std::filesystem::path> find_download_tool(std::string_view name,
                                                        const std::vector<std::filesystem::path>& places) {
    for (const auto& place : places) {
        std::error_code ec;
        const std::filesystem::path candidate = place / std::string(name);
        // The error_code overload does not throw: a missing or unreadable entry, or a directory of
        // that name, just moves on to the next place.
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> lu_tool_arguments(const DeviceRecord& device, const std::filesystem::path& image) {
    return {image.string(), format_ipv4(device.ip)};
}

std::vector<std::string> gateway_tool_arguments(const DeviceRecord& device, const std::string& files) {
    return {format_ipv4(device.ip), files, bounded_text(device.user_name, sizeof device.user_name)};
}

ToolStart start_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& extra_env) {
    ToolStart result;
    result.program = program.string();
    // Everything the child needs is built before the fork: after it, in a process with threads,
    // only calls that take no locks are safe.
    std::vector<std::string> arg_text;
    arg_text.push_back(program.string());
    arg_text.insert(arg_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers point into the strings of arg_text, which is not resized afterwards, so they
    // stay valid through the exec.
    for (std::string& a : arg_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        // An inherited entry is dropped only when its name equals an extra name exactly: with the
        // extra name "A", "A=old" goes but "AB=1" stays, so the child sees exactly one value for
        // each extra name.
        const bool replaced = std::any_of(extra_env.begin(), extra_env.end(), [&](const auto& kv) {
            return entry.size() > kv.first.size() && entry.starts_with(kv.first) &&
                   entry[kv.first.size()] == '=';
        });
        if (!replaced) env_text.emplace_back(entry);
    }
    for (const auto& [name, value] : extra_env)
        env_text.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The exec's failure comes back over a pipe that closes itself when the exec succeeds.
    int report[2];
    // With O_CLOEXEC the write end closes when the exec succeeds, so the parent's read then sees
    // end of file instead of an errno.
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.error = std::strerror(errno);
        return result;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        result.error = std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        return result;
    }
    if (child == 0) {
        // The child starts the program in a grandchild and ends at once, so the program belongs
        // to no one here and nothing waits for it.
        ::close(report[0]);
        // Here the intermediate child reports a failed fork, if any, and leaves with _exit, which
        // runs no atexit handlers of the copied parent.
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int e = errno;
                (void)!::write(report[1], &e, sizeof e);
            }
            ::_exit(0);
        }
        ::setsid();
        // If /dev/null cannot be opened, the inherited stdin stays in place.
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, STDIN_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        // Only reached when execve failed; the errno goes to the parent, and the exit status 127
        // is not read.
        const int e = errno;
        (void)!::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    // Reaps the intermediate child, which exits at once, so it leaves no zombie; the grandchild is
    // not this process's child.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int e = 0;
    ssize_t n;
    // Blocks until every write end is closed: the parent's end just above, the child's when it
    // exits, and the grandchild's at its exec or exit.
    while ((n = ::read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // A full errno means the fork or exec failed; end of file means the program image was
    // executed.
    if (n == static_cast<ssize_t>(sizeof e)) {
        result.error = std::strerror(e);
        return result;
    }
    result.started = true;
    return result;
}

namespace {

// With the places {a, b, c} the text reads "no file "X" in a, b or c"; with one place just "in a";
// with none, "in any known folder".
ToolStart missing(std::string_view name, const std::vector<std::filesystem::path>& places) {
    ToolStart r;
    r.program = std::string(name);
    r.error = "no file \"" + std::string(name) + "\" in ";
    if (places.empty()) r.error += "any known folder";
    for (std::size_t i = 0; i < places.size(); ++i)
        r.error += (i == 0 ? "" : i + 1 == places.size() ? " or " : ", ") + places[i].string();
    return r;
}

ToolStart start_tool(std::string_view name, const std::vector<std::filesystem::path>& places,
                     const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env = {}) {
    const auto program = find_download_tool(name, places);
    if (!program) return missing(name, places);
    ToolStart r = start_detached(*program, args, env);
    // Logs "path started" on success (the error is then empty) or "path not started: reason".
    log_line(LogCategory::firmware, "%s %s%s", program->c_str(),
             r.started ? "started" : "not started: ", r.error.c_str());
    return r;
}

} // namespace

ToolHook lu_tool_hook(std::vector<std::filesystem::path> places) {
    // Each hook owns its moved list and searches it at every call, so a tool placed there after
    // the hook was made is still found.
    return [places = std::move(places)](const DeviceRecord& d, const std::filesystem::path& image) {
        return start_tool(kLuToolFile, places, lu_tool_arguments(d, image));
    };
}

ToolHook gateway_tool_hook(std::vector<std::filesystem::path> places) {
    return [places = std::move(places)](const DeviceRecord& d, const std::filesystem::path& files) {
        // The password overrides any inherited value of that variable and never appears among the
        // arguments.
        return start_tool(kGatewayToolFile, places, gateway_tool_arguments(d, files.string()),
                          {{kToolPasswordVariable, bounded_text(d.password, sizeof d.password)}});
    };
}

} // namespace nw
