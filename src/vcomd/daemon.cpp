/*
 * Runs the virtual serial port daemon as one epoll loop over a local control socket, inotify
 * events on each port's pseudo-terminal, and termination signals, while each Port registers its
 * own descriptors through the Poller methods. Control clients send text request lines, and each
 * client's changes are staged until COMMIT or the end of its connection makes them live and the
 * port list is written to the state file. start must succeed before the loop: it takes an
 * exclusive lock file, restores the saved ports and opens the socket. stop drops the clients,
 * committing what they staged, removes the ports and unlinks the socket it made.
 */
#include "daemon.h"

#include "platform/ini_file.h"
#include "vcom/vcom_state.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace nw::vcomd {

namespace {

// Beyond this many control connections, a new one gets an EBUSY line and is dropped.
constexpr std::size_t kMaxClients = 64;
constexpr auto kClientIdle = std::chrono::seconds(60);
// If more than 1 MiB of replies waits unread, the client is closed once that output drains.
constexpr std::size_t kMaxPendingReply = 1 << 20;
constexpr int kMaxEvents = 64;

// Fixed tokens for the three descriptors start owns. Dynamic tokens start at kFirstToken, so port
// descriptors and clients never take one of these values, and a client id is never 0.
constexpr std::uint64_t kControlToken = 1;
constexpr std::uint64_t kInotifyToken = 2;
constexpr std::uint64_t kSignalToken = 3;
constexpr std::uint64_t kFirstToken = 16;

void say(const std::string& text) {
    std::fprintf(stderr, "nodeweave-vcomd: %s\n", text.c_str());
}
std::string errno_text() {
    return std::strerror(errno);
}

// Creates missing parents first, up to 32 levels deep. An empty path counts as done, and an
// existing path counts only if it is a directory. EEXIST is accepted in case the folder appeared
// meanwhile.
bool make_dirs(const std::filesystem::path& dir, mode_t mode, int depth = 0) {
    struct stat st {};
    if (dir.empty() || ::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || dir.empty();
    if (depth > 32) return false;
    if (dir.has_parent_path() && dir.parent_path() != dir && !make_dirs(dir.parent_path(), mode, depth + 1))
        return false;
    return ::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST;
}

std::optional<gid_t> dialout_group() {
    if (const group* g = ::getgrnam("dialout")) return g->gr_gid;
    return std::nullopt;
}

// Whether `uid` belongs to group `gid` in the user database.
bool user_in_group(uid_t uid, gid_t gid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    if (found->pw_gid == gid) return true;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        if (count <= 64 || count > 65536) return false;
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) return false;
    }
    return std::find(groups.begin(), groups.begin() + count, gid) != groups.begin() + count;
}

// One control connection: `in` holds bytes up to a complete line, `out` holds replies not yet
// sent, and `events` mirrors what epoll was last told to watch, so flush_client changes it only
// when needed.
struct Client {
    UniqueFd fd;
    std::uint64_t token = 0;
    std::string in, out;
    // Per COM number, the config this client will make live, or nullopt for a port it will remove.
    // Other clients and the live ports do not see it until commit.
    std::map<int, std::optional<VcomPortConfig>> staged; // nothing: removed
    Clock::time_point last_activity;
    bool closing = false;
    std::uint32_t events = 0;
};

class Daemon : public Poller {
  public:
    explicit Daemon(const DaemonOptions& o) : o_(o) {}

    int run();

    // Lets a Port register its descriptors. The returned token leads the loop in run back to that
    // port's on_event with the stored kind.
    std::uint64_t add(int fd, std::uint32_t events, int com, FdKind kind) override {
        const std::uint64_t token = next_token_++;
        epoll_event e{};
        e.events = events;
        e.data.u64 = token;
        if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &e) != 0) say("epoll add: " + errno_text());
        targets_[token] = Target{com, kind, 0};
        return token;
    }
    void modify(std::uint64_t token, int fd, std::uint32_t events) override {
        epoll_event e{};
        e.events = events;
        e.data.u64 = token;
        if (::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, fd, &e) != 0) say("epoll modify: " + errno_text());
    }
    void remove(std::uint64_t token, int fd) override {
        ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
        targets_.erase(token);
    }

  private:
    // The client field is 0 for a port descriptor, or else the id of the control connection the
    // token belongs to.
    struct Target {
        int com;
        FdKind kind;
        std::uint64_t client; // non-zero: a control connection
    };

    bool start();
    void stop();
    bool open_control();
    void load_state();
    std::string save_state();
    std::string create_port(int com, const VcomPortConfig& config);
    void remove_port(int com);

    void accept_clients(Clock::time_point now);
    void serve_client(std::uint64_t id, std::uint32_t events, Clock::time_point now);
    std::string handle(Client& c, std::string_view line, Clock::time_point now);
    std::string commit(Client& c, Clock::time_point now);
    std::optional<VcomPortConfig> view(const Client& c, int com) const;
    void flush_client(Client& c);
    void drop_client(std::uint64_t id, Clock::time_point now);
    bool peer_allowed(int fd) const;

    void read_inotify(Clock::time_point now);
    int wait_ms(Clock::time_point now, Clock::time_point deadline) const;

    const DaemonOptions& o_;
    UniqueFd epoll_, inotify_, signals_, control_, lock_;
    bool made_socket_ = false;
    std::map<int, std::unique_ptr<Port>> ports_;
    std::unordered_map<int, int> watch_com_; // inotify watch -> COM number
    // Reverse of watch_com_, so remove_port can find the watch to cancel.
    std::map<int, int> com_watch_;
    std::unordered_map<std::uint64_t, Target> targets_;
    std::map<std::uint64_t, Client> clients_;
    std::uint64_t next_token_ = kFirstToken;
    bool stop_ = false;
};

bool Daemon::start() {
    const VcomdPaths& p = o_.paths;
    const mode_t dir_mode = o_.system ? 0755 : 0700;
    // System mode creates folders 0755, other modes 0700.
    for (const auto& dir :
         {p.link_dir, p.socket.parent_path(), p.state_file.parent_path(), p.lock_file.parent_path()}) {
        if (!make_dirs(dir, dir_mode)) {
            say("cannot make folder " + dir.string() + ": " + errno_text());
            return false;
        }
    }
    lock_.reset(::open(p.lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock_.valid()) {
        say("cannot open " + p.lock_file.string() + ": " + errno_text());
        return false;
    }
    // The lock is taken before the socket is touched. open_control can then unlink an existing
    // socket, knowing no other daemon serves it while this lock is held.
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
        say("another nodeweave-vcomd already serves " + p.socket.string());
        return false;
    }
    epoll_.reset(::epoll_create1(EPOLL_CLOEXEC));
    inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!epoll_.valid() || !inotify_.valid()) {
        say("epoll/inotify: " + errno_text());
        return false;
    }
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = kInotifyToken;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, inotify_.get(), &e);

    // The signals are blocked before signalfd, so they reach the loop as readable events and do
    // not run default handlers. SIGPIPE is ignored in addition to the MSG_NOSIGNAL used on sends.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &mask, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    signals_.reset(::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC));
    e.data.u64 = kSignalToken;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, signals_.get(), &e);

    // Leftover names are removed before load_state, so restoring a port can take its name again.
    const int stale = remove_stale_links(p.link_dir);
    if (stale > 0) say("removed " + std::to_string(stale) + " leftover port names in " + p.link_dir.string());
    load_state();
    return open_control();
}

bool Daemon::open_control() {
    const std::filesystem::path& path = o_.paths.socket;
    sockaddr_un a{};
    // The path must leave room for the terminating zero in sun_path, which the zeroed sockaddr
    // supplies.
    if (path.string().size() >= sizeof a.sun_path) {
        say("socket path too long: " + path.string());
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            say(path.string() + " exists and is not a socket");
            return false;
        }
        ::unlink(path.c_str()); // ours from an earlier run: the lock says nobody serves it
    }
    control_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.string().size());
    // Made 0660 from the start: no moment in which others could connect.
    const mode_t old_mask = ::umask(0117);
    const bool bound =
        control_.valid() && ::bind(control_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::umask(old_mask);
    if (!bound || ::listen(control_.get(), 16) != 0) {
        say("control socket " + path.string() + ": " + errno_text());
        return false;
    }
    made_socket_ = true;
    if (o_.system) {
        // In system mode the socket is given to root and the dialout group, so the members that
        // peer_allowed admits can reach it.
        if (auto gid = dialout_group()) (void)::chown(path.c_str(), 0, *gid);
    }
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = kControlToken;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, control_.get(), &e);
    return true;
}

void Daemon::load_state() {
    const std::filesystem::path& path = o_.paths.state_file;
    std::string text;
    bool missing = false;
    const IniStatus read = ini::read_small_file(path, text, missing);
    // A missing state file restores nothing and prints no message.
    if (missing) return;
    VcomState state;
    // A file that cannot be read counts as one problem. It too is set aside, and with no ports
    // restored an empty list is written in its place.
    if (!read) {
        state.problems.push_back(read.error);
    } else {
        state = parse_vcom_state(text);
    }
    if (!state.problems.empty()) {
        // Kept aside for whoever wants to look; the good lines are written back at once.
        const std::filesystem::path aside = path.string() + ".bad";
        for (const std::string& p : state.problems)
            say(path.string() + ": " + p);
        if (::rename(path.c_str(), aside.c_str()) == 0)
            say("kept the damaged state file as " + aside.string());
    }
    for (const auto& [com, config] : state.ports) {
        const std::string error = create_port(com, config);
        if (!error.empty()) say(vcom_port_name(com) + " not restored: " + error);
    }
    // Saved after the restore, so the rewritten file holds exactly the ports that came back.
    if (!state.problems.empty()) {
        const std::string error = save_state();
        if (!error.empty()) say(error);
    }
    say("restored " + std::to_string(ports_.size()) + " ports from " + path.string());
}

std::string Daemon::save_state() {
    std::map<int, VcomPortConfig> configs;
    for (const auto& [com, port] : ports_)
        configs.emplace(com, port->config());
    const IniStatus s = ini::replace_file_atomically(o_.paths.state_file, format_vcom_state(configs),
                                                     ini::IniAccess::owner_only);
    return s ? std::string() : "state not saved: " + s.error;
}

std::string Daemon::create_port(int com, const VcomPortConfig& config) {
    std::string error;
    // If the pty cannot be created, or its terminal cannot be watched, nothing is kept and the
    // reason is returned; on a watch failure the new pty is simply not stored.
    auto pty = Pty::create(com, PtyOptions{o_.paths.link_dir, o_.system}, error);
    if (!pty) return error;
    // Opens and closes of the terminal side reach read_inotify, which passes them to the port as
    // changes in its open count.
    const int wd = ::inotify_add_watch(inotify_.get(), pty->pts_path().c_str(),
                                       IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
    if (wd < 0) return "cannot watch " + pty->pts_path() + ": " + errno_text();
    watch_com_[wd] = com;
    com_watch_[com] = wd;
    ports_[com] = std::make_unique<Port>(com, config, std::move(pty), *this, o_.timings, o_.verbose);
    if (o_.verbose) say(vcom_port_name(com) + " is " + ports_[com]->pty().link_path().string());
    return {};
}

// The watch and both map entries go first, so an inotify event that is still queued for this port
// finds no COM number and is skipped.
void Daemon::remove_port(int com) {
    if (auto w = com_watch_.find(com); w != com_watch_.end()) {
        ::inotify_rm_watch(inotify_.get(), w->second);
        watch_com_.erase(w->second);
        com_watch_.erase(w);
    }
    ports_.erase(com);
}

bool Daemon::peer_allowed(int fd) const {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
    // Root and the daemon's own user are always allowed.
    if (cred.uid == 0 || cred.uid == ::geteuid()) return true;
    // The system daemon also serves the dialout group, who may open serial ports anyway.
    if (o_.system)
        if (auto gid = dialout_group()) return cred.gid == *gid || user_in_group(cred.uid, *gid);
    return false;
}

void Daemon::accept_clients(Clock::time_point now) {
    for (int n = 0; n < 16; ++n) {
        UniqueFd fd(::accept4(control_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.valid()) return;
        // A refused peer gets a one-line error, and its socket is dropped with this iteration.
        if (!peer_allowed(fd.get())) {
            const std::string line = format_vcom_error(EACCES, "not allowed") + "\n";
            (void)::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            continue;
        }
        if (clients_.size() >= kMaxClients) {
            const std::string line = format_vcom_error(EBUSY, "too many control connections") + "\n";
            (void)::send(fd.get(), line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            continue;
        }
        // Clients draw from the same token counter as port descriptors, so one token lookup in
        // targets_ serves both.
        const std::uint64_t id = next_token_++;
        Client c;
        c.token = id;
        c.last_activity = now;
        c.events = EPOLLIN;
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u64 = id;
        ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd.get(), &e);
        c.fd = std::move(fd);
        targets_[id] = Target{0, FdKind::master, id};
        clients_.emplace(id, std::move(c));
    }
}

// What this client sees: its staged entry first, even a staged removal, then the live port.
std::optional<VcomPortConfig> Daemon::view(const Client& c, int com) const {
    if (auto s = c.staged.find(com); s != c.staged.end()) return s->second;
    if (auto p = ports_.find(com); p != ports_.end()) return p->second->config();
    return std::nullopt;
}

std::string Daemon::handle(Client& c, std::string_view line, Clock::time_point now) {
    VcomRequest r;
    VcomError error;
    if (!parse_vcom_request(line, r, error)) return format_vcom_error(error.code, error.text);
    const std::string name = vcom_port_name(r.com);
    // With COM 0, no port is looked up and the request sees none.
    const auto current = r.com != 0 ? view(c, r.com) : std::nullopt;
    const auto not_a_port = [&] { return format_vcom_error(ENOENT, name + " is not a port"); };
    switch (r.verb) {
    case VcomVerb::ping:
        return format_vcom_ok(std::string("nodeweave-vcomd ") + kVcomProtocolVersion);
    case VcomVerb::list: {
        std::string names;
        for (int com = kMinComNumber; com <= kMaxComNumber; ++com)
            if (view(c, com)) names += (names.empty() ? "" : " ") + vcom_port_name(com);
        return format_vcom_ok(names);
    }
    case VcomVerb::add:
        if (current) return format_vcom_error(EEXIST, name + " is already a port");
        // The link name is checked only for a COM with no live port. A live port this client
        // staged for removal still owns its name, so adding it again is allowed.
        if (ports_.count(r.com) == 0 && !link_name_free(o_.paths.link_dir, r.com))
            return format_vcom_error(EBUSY,
                                     (o_.paths.link_dir / vcom_link_name(r.com)).string() + " is in use");
        c.staged[r.com] = VcomPortConfig{};
        return format_vcom_ok();
    case VcomVerb::remove:
        if (!current) return not_a_port();
        c.staged[r.com] = std::nullopt;
        return format_vcom_ok();
    case VcomVerb::is_port:
        return format_vcom_ok(current ? "1" : "0");
    case VcomVerb::is_available: {
        // Available means not a port in this client's view, and its name is free or belongs to a
        // live port the client staged for removal.
        const bool free = !current && (ports_.count(r.com) != 0 || link_name_free(o_.paths.link_dir, r.com));
        return format_vcom_ok(free ? "1" : "0");
    }
    case VcomVerb::get:
        if (!current) return not_a_port();
        return format_vcom_ok(format_vcom_config(*current));
    case VcomVerb::set: {
        if (!current) return not_a_port();
        VcomPortConfig next = *current;
        // The patch is applied to a copy of the viewed config, so repeated SETs before COMMIT
        // build on each other.
        r.patch.apply_to(next);
        c.staged[r.com] = next;
        return format_vcom_ok();
    }
    // STATUS reads only live ports, ignoring anything staged.
    case VcomVerb::status: {
        const auto p = ports_.find(r.com);
        if (p == ports_.end()) return format_vcom_error(ENOENT, name + " is not a live port");
        return format_vcom_ok(p->second->status_text());
    }
    case VcomVerb::commit: {
        const std::string failure = commit(c, now);
        return failure.empty() ? format_vcom_ok() : format_vcom_error(EIO, failure);
    }
    }
    return format_vcom_error(EINVAL, "unknown request");
}

// Applies the staged entries in COM order: it removes, reconfigures only if the config differs, or
// creates. A failed creation keeps only the first error and the others still run. The staged set
// is cleared whatever happens, and the state is saved only if something changed.
std::string Daemon::commit(Client& c, Clock::time_point now) {
    std::string first_error;
    bool changed = false;
    for (const auto& [com, value] : c.staged) {
        const auto live = ports_.find(com);
        if (!value) {
            if (live != ports_.end()) {
                remove_port(com);
                changed = true;
            }
            continue;
        }
        if (live != ports_.end()) {
            if (live->second->config() != *value) {
                live->second->reconfigure(*value, now);
                changed = true;
            }
            continue;
        }
        const std::string error = create_port(com, *value);
        if (!error.empty()) {
            if (first_error.empty()) first_error = vcom_port_name(com) + ": " + error;
            continue;
        }
        changed = true;
    }
    c.staged.clear();
    if (changed) {
        const std::string error = save_state();
        if (!error.empty()) {
            say(error);
            if (first_error.empty()) first_error = error;
        }
    }
    return first_error;
}

void Daemon::flush_client(Client& c) {
    while (!c.out.empty()) {
        const ssize_t n = ::send(c.fd.get(), c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.out.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        // Would-block leaves the rest for EPOLLOUT. Any other result, including 0 bytes sent,
        // discards the output and closes the client.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        c.out.clear();
        c.closing = true;
        break;
    }
    // A closing client stops reading, and EPOLLOUT is watched only while output waits.
    const std::uint32_t events = (c.closing ? 0u : static_cast<std::uint32_t>(EPOLLIN)) |
                                 (c.out.empty() ? 0u : static_cast<std::uint32_t>(EPOLLOUT));
    if (events != c.events) {
        epoll_event e{};
        e.events = events;
        e.data.u64 = c.token;
        ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, c.fd.get(), &e);
        c.events = events;
    }
}

void Daemon::drop_client(std::uint64_t id, Clock::time_point now) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return;
    // A connection that ends makes what it staged live, as a COMMIT would.
    if (!it->second.staged.empty()) {
        const std::string error = commit(it->second, now);
        if (!error.empty()) say(error);
    }
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, it->second.fd.get(), nullptr);
    targets_.erase(id);
    clients_.erase(it);
}

void Daemon::serve_client(std::uint64_t id, std::uint32_t events, Clock::time_point now) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return;
    Client& c = it->second;
    c.last_activity = now;
    // Pending output is sent first, so a closing client can finish draining and be dropped at the
    // end.
    if (events & EPOLLOUT) flush_client(c);
    if ((events & (EPOLLIN | EPOLLHUP | EPOLLERR)) && !c.closing) {
        char buffer[4096];
        // One recv per event. At most 256 lines are answered per call, and any further complete
        // lines stay in `in`.
        const ssize_t got = ::recv(c.fd.get(), buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            drop_client(id, now);
            return;
        }
        if (got > 0) c.in.append(buffer, static_cast<std::size_t>(got));
        for (int lines = 0; lines < 256 && !c.closing; ++lines) {
            const std::size_t nl = c.in.find('\n');
            if (nl == std::string::npos) break;
            std::string_view line(c.in.data(), nl);
            // A CR before the LF is dropped, so CR LF and LF endings read the same.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            c.out += handle(c, line, now) + "\n";
            c.in.erase(0, nl + 1);
            if (c.out.size() > kMaxPendingReply) c.closing = true; // a client that never reads
        }
        // Only an unfinished line is left here. If it is longer than kMaxRequestLine plus 2 it
        // gets an error reply, and the client closes after the reply drains.
        if (c.in.size() > kMaxRequestLine + 2) {
            c.out += format_vcom_error(EINVAL, "request line too long") + "\n";
            c.in.clear();
            c.closing = true;
        }
        flush_client(c);
    }
    if (c.closing && c.out.empty()) drop_client(id, now);
}

void Daemon::read_inotify(Clock::time_point now) {
    alignas(inotify_event) char buffer[16384];
    for (int round = 0; round < 16; ++round) {
        const ssize_t got = ::read(inotify_.get(), buffer, sizeof buffer);
        if (got <= 0) return;
        // Events have a variable length with the name after the fixed part, so each is copied out
        // aligned and the offset moves past its len bytes.
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
            inotify_event e{};
            std::memcpy(&e, buffer + at, sizeof e);
            at += sizeof(inotify_event) + e.len;
            if (e.mask & IN_Q_OVERFLOW) {
                // After a queue overflow, opens and closes were lost, so every port counts its
                // openers again.
                for (auto& [com, port] : ports_)
                    port->recount(now);
                continue;
            }
            const auto w = watch_com_.find(e.wd);
            if (w == watch_com_.end()) continue;
            const auto p = ports_.find(w->second);
            if (p == ports_.end()) continue;
            // One event can carry both flags, giving +1 and then -1.
            if (e.mask & IN_OPEN) p->second->on_open_change(+1, now);
            if (e.mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) p->second->on_open_change(-1, now);
        }
    }
}

int Daemon::wait_ms(Clock::time_point now, Clock::time_point deadline) const {
    Clock::time_point next = deadline;
    for (const auto& [com, port] : ports_)
        next = std::min(next, port->next_due());
    // With clients connected, the wait is at most 1 s, so the idle sweep in run gets a chance to
    // run.
    if (!clients_.empty()) next = std::min(next, now + std::chrono::seconds(1));
    if (next == Clock::time_point::max()) return -1;
    if (next <= now) return 0;
    // Rounded up and capped at 60 s. Example: a port timer due in 0.4 ms gives 1 ms, not a wait of
    // 0 that would spin.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(std::min<long long>(ms, 60000));
}

int Daemon::run() {
    if (!start()) {
        stop();
        return 1;
    }
    say("serving " + o_.paths.socket.string() + ", ports named in " + o_.paths.link_dir.string());
    const Clock::time_point deadline =
        o_.max_seconds > 0 ? Clock::now() + std::chrono::seconds(o_.max_seconds) : Clock::time_point::max();
    epoll_event events[kMaxEvents];
    while (!stop_) {
        Clock::time_point now = Clock::now();
        // The time limit is checked each round. wait_ms never sleeps past the deadline.
        if (now >= deadline) break;
        const int n = ::epoll_wait(epoll_.get(), events, kMaxEvents, wait_ms(now, deadline));
        if (n < 0 && errno != EINTR) {
            say("epoll: " + errno_text());
            break;
        }
        now = Clock::now();
        for (int i = 0; i < n; ++i) {
            const std::uint64_t token = events[i].data.u64;
            const std::uint32_t ev = events[i].events;
            if (token == kControlToken) {
                accept_clients(now);
            } else if (token == kInotifyToken) {
                read_inotify(now);
            } else if (token == kSignalToken) {
                signalfd_siginfo info{};
                while (::read(signals_.get(), &info, sizeof info) == sizeof info)
                    if (info.ssi_signo != SIGHUP) stop_ = true;
            } else if (auto t = targets_.find(token); t != targets_.end()) {
                if (t->second.client != 0) {
                    serve_client(t->second.client, ev, now);
                } else if (auto p = ports_.find(t->second.com); p != ports_.end()) {
                    p->second->on_event(t->second.kind, token, ev, now);
                }
            }
        }
        // Port timers run after the events, with the same `now`, so a timer due during the wait
        // fires in this round.
        for (auto& [com, port] : ports_)
            if (port->next_due() <= now) port->on_timer(now);
        // Ids are collected first, because drop_client erases from clients_.
        std::vector<std::uint64_t> idle;
        for (auto& [id, c] : clients_)
            if (now - c.last_activity > kClientIdle) idle.push_back(id);
        for (std::uint64_t id : idle)
            drop_client(id, now);
    }
    stop();
    return 0;
}

void Daemon::stop() {
    // Each client is dropped through drop_client, so what it staged still becomes live and is
    // saved before the ports are removed.
    std::vector<std::uint64_t> ids;
    for (auto& [id, c] : clients_)
        ids.push_back(id);
    for (std::uint64_t id : ids)
        drop_client(id, Clock::now());
    while (!ports_.empty())
        remove_port(ports_.begin()->first);
    // The socket is unlinked only if this run bound it, so an existing socket is left alone when
    // start fails earlier.
    if (made_socket_) ::unlink(o_.paths.socket.c_str());
    made_socket_ = false;
    control_.reset();
}

} // namespace

int run_daemon(const DaemonOptions& options) {
    Daemon daemon(options);
    return daemon.run();
}

} // namespace nw::vcomd
