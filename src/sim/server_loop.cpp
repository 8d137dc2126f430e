/*
 * Runs the simulator as one single-threaded event loop. One ppoll waits on the UDP management
 * socket, an optional UNIX control socket and its clients, and the entries the TCP configuration
 * side and the serial side append. Each round builds the pollfd vector in a fixed order: UDP
 * first, then the control listener, then the clients, then the two sides. The handling after the
 * wait reads revents at those same positions. A datagram goes to FleetServer::handle, is recorded,
 * may add addresses to an interface through `ip`, and is then answered from each answering
 * device's own address by way of IP_PKTINFO. The stop signals are blocked everywhere except inside
 * ppoll.
 */
#include "server_loop.h"

#include "fd.h"
#include "serial_side.h"
#include "tcp_side.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

extern char** environ;

namespace nw::sim {

namespace {

// Written only by the signal handler and read by the loop condition.
volatile sig_atomic_t g_stop = 0;
void on_stop_signal(int) { g_stop = 1; }

void warn(const std::string& text) { std::fprintf(stderr, "nodeweave-sim: %s\n", text.c_str()); }
std::string errno_text() { return std::strerror(errno); }

constexpr std::size_t kReceiveBuffer = 2048;
constexpr int kMaxDatagramsPerWake = 256;
constexpr std::size_t kMaxControlClients = 16;
constexpr std::size_t kMaxControlLine = 512;
constexpr auto kBurstBudget = std::chrono::seconds(5);
constexpr auto kSpawnBudget = std::chrono::seconds(5);

bool is_loopback(Ipv4 ip) { return ipv4_octets(ip)[0] == 127; }

// The test network script runs the simulator inside a namespace made with `ip netns add`, which
// leaves a handle under /run/netns. Serving on a wildcard or real address anywhere else could
// answer (and send) on the machine's real interfaces.
bool in_named_netns() {
    // The current namespace counts as named when some entry under /run/netns has the same inode
    // and device as /proc/self/ns/net. A missing /proc entry or directory gives false, and at most
    // 4096 entries are read.
    struct stat self {};
    if (::stat("/proc/self/ns/net", &self) != 0) return false;
    DIR* dir = ::opendir("/run/netns");
    if (dir == nullptr) return false;
    bool found = false;
    int budget = 4096;
    while (dirent* e = ::readdir(dir)) {
        if (--budget < 0) break;
        if (e->d_name[0] == '.') continue;
        struct stat ns {};
        const std::string path = std::string("/run/netns/") + e->d_name;
        if (::stat(path.c_str(), &ns) == 0 && ns.st_ino == self.st_ino && ns.st_dev == self.st_dev) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::vector<Ipv4> interface_broadcasts() {
    std::vector<Ipv4> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        if ((a->ifa_flags & IFF_BROADCAST) == 0 || a->ifa_netmask == nullptr) continue;
        // Worked out from address and mask: the reported broadcast field is not one for every
        // kind of address (a /32 shows its own address there).
        const Ipv4 ip = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        const Ipv4 mask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr;
        // ipv4_host turns the mask into host order. 0xFFFFFFFE is a /31 mask and 0xFFFFFFFF a /32.
        if (ipv4_host(mask) >= 0xFFFFFFFEu) continue; // /31 and /32 have no broadcast address
        out.push_back(ip | ~mask);
    }
    ::freeifaddrs(list);
    return out;
}

// The force options need CAP_NET_ADMIN. When they fail, the plain option is used, and the kernel
// caps that one at its configured maximum.
void set_buffer(int fd, int force_opt, int opt, int bytes) {
    // Forcing (as root) lifts the system ceiling so a burst of 512 replies fits; else take what
    // the ceiling allows.
    if (::setsockopt(fd, SOL_SOCKET, force_opt, &bytes, sizeof bytes) != 0)
        ::setsockopt(fd, SOL_SOCKET, opt, &bytes, sizeof bytes);
}

// IP_PKTINFO is required, because it gives both the destination of a received search and the
// chosen source of each reply. A failure there or at bind returns an empty Fd, and run then stops.
Fd open_udp(const LoopOptions& o) {
    Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        warn("UDP socket: " + errno_text());
        return fd;
    }
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    if (::setsockopt(fd.get(), IPPROTO_IP, IP_PKTINFO, &one, sizeof one) != 0) {
        warn("IP_PKTINFO: " + errno_text());
        return Fd();
    }
    set_buffer(fd.get(), SO_RCVBUFFORCE, SO_RCVBUF, 4 << 20);
    set_buffer(fd.get(), SO_SNDBUFFORCE, SO_SNDBUF, 4 << 20);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(o.port);
    a.sin_addr.s_addr = o.bind_ip;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        warn("bind " + format_ipv4(o.bind_ip) + ":" + std::to_string(o.port) + ": " + errno_text());
        return Fd();
    }
    // Joins the multicast group only for a wildcard bind. A failed join is only warned about.
    if (o.bind_ip == 0) {
        // Searches may go to the protocol's multicast group; devices are members.
        ip_mreq m{};
        m.imr_multiaddr.s_addr = multicast_group();
        m.imr_interface.s_addr = INADDR_ANY;
        if (::setsockopt(fd.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0)
            warn("multicast membership not taken: " + errno_text());
    }
    return fd;
}

// Refuses paths that do not fit sun_path with its terminator. lstat does not follow links. An
// existing socket file is unlinked and replaced, while any other file is left alone and treated as
// a failure.
Fd open_control(const std::string& path) {
    sockaddr_un a{};
    if (path.size() >= sizeof a.sun_path) {
        warn("control path longer than " + std::to_string(sizeof a.sun_path - 1) + " bytes: " + path);
        return Fd();
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            warn("control path exists and is not a socket: " + path);
            return Fd();
        }
        ::unlink(path.c_str());
    }
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        warn("control socket: " + errno_text());
        return fd;
    }
    a.sun_family = AF_UNIX;
    // No terminator is copied, but a{} is zeroed and the size was checked to be below sun_path, so
    // one follows.
    std::memcpy(a.sun_path, path.data(), path.size());
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd.get(), 8) != 0) {
        warn("control socket " + path + ": " + errno_text());
        return Fd();
    }
    return fd;
}

// Writes the pid to path.tmp and then renames it, so a reader waiting for the ready file never
// sees it half written.
bool write_ready(const std::string& path) {
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (f == nullptr) return false;
    std::fprintf(f, "%ld\n", static_cast<long>(::getpid()));
    const bool ok = std::fclose(f) == 0;
    return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

// `ip addr add A/32 dev IFACE`, without a shell, waited for within a bound.
void add_address(const std::string& iface, Ipv4 ip) {
    // Only addresses inside the test range reach the interface.
    if (!in_test_range(ip)) {
        warn("not adding " + format_ipv4(ip) + " to " + iface + ": outside 198.18.0.0/15");
        return;
    }
    std::string cidr = format_ipv4(ip) + "/32";
    std::string args[] = {"ip", "addr", "add", cidr, "dev", iface};
    // argv points into the args strings, which outlive the spawn.
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), args[5].data(), nullptr};
    pid_t pid = 0;
    if (int rc = ::posix_spawnp(&pid, "ip", nullptr, nullptr, argv, environ); rc != 0) {
        warn("cannot run ip: " + std::string(std::strerror(rc)));
        return;
    }
    // Polls every 5 ms for up to kSpawnBudget. On timeout it kills and reaps the child so no
    // zombie is left. The whole loop waits during this time.
    const auto give_up = Clock::now() + kSpawnBudget;
    int status = 0;
    while (true) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        // Any error other than EINTR means the child cannot be waited for, so the outcome is not
        // checked.
        if (r < 0 && errno != EINTR) return;
        if (Clock::now() >= give_up) {
            warn("ip addr add " + cidr + " took too long; stopped");
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Exit code 2 with "File exists" is fine: a duplicate address is already there.
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2))
        warn("ip addr add " + cidr + " dev " + iface + " failed");
}

// Sends reply datagrams on the shared UDP socket and keeps the text of the last failure for one
// warning per burst.
class Replier {
public:
    explicit Replier(int fd) : fd_(fd) {}

    // Sends one reply from `from` (the device's address) to `to`. Waits for room in the socket
    // when the kernel pushes back; gives up when `give_up` has passed.
    bool send(const Datagram& d, const sockaddr_in& to, Ipv4 from, Clock::time_point give_up) {
        while (true) {
            // send_from asks, through ipi_spec_dst, for the device's address as the source.
            ssize_t n = send_from(d, to, from);
            // Only a hard error triggers the one fallback sendto. Its result then goes through the
            // same checks below.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS && errno != EINTR) {
                // The device's address is not on this host (a changed address without --iface):
                // let the kernel pick the source.
                n = ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
            if (n == static_cast<ssize_t>(d.size())) return true;
            // A partial count for a datagram is a failure and is not retried.
            if (n >= 0) return false;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS && errno != EINTR) {
                last_error_ = errno_text();
                return false;
            }
            if (Clock::now() >= give_up) {
                last_error_ = "no room in the send buffer";
                return false;
            }
            // Waits up to 10 ms for room and then tries again. The deadline is shared by the whole
            // burst.
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
    }
    const std::string& last_error() const { return last_error_; }

private:
    ssize_t send_from(const Datagram& d, const sockaddr_in& to, Ipv4 from) {
        iovec iov{const_cast<std::uint8_t*>(d.data()), d.size()};
        // Sized and aligned for exactly one in_pktinfo control message.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr m{};
        m.msg_name = const_cast<sockaddr_in*>(&to);
        m.msg_namelen = sizeof to;
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = from;
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
        return ::sendmsg(fd_, &m, 0);
    }

    int fd_;
    std::string last_error_;
};

// pending holds received bytes not yet ended by a newline.
struct ControlClient {
    Fd fd;
    std::string pending;
};

class Loop {
public:
    Loop(FleetServer& server, const LoopOptions& o) : server_(server), o_(o) {}

    // Opens everything before installing signals and writes the ready file last, so a waiting
    // script sees that file only once every socket is open. The setup refusals return 2 or 1
    // before the loop starts.
    int run() {
        if (!is_loopback(o_.bind_ip) && !o_.any_netns && !in_named_netns()) {
            warn("refusing to serve outside a private network namespace (run it through "
                 "scripts/testnet.sh, bind 127.0.0.1, or pass --any-netns inside your own namespace)");
            return 2;
        }
        if (!o_.record_path.empty()) {
            // Append mode, so records from successive runs accumulate in one file.
            record_.reset(std::fopen(o_.record_path.c_str(), "a"));
            if (!record_) {
                warn("cannot open record file " + o_.record_path + ": " + errno_text());
                return 1;
            }
        }
        udp_ = open_udp(o_);
        if (udp_.get() < 0) return 1;
        if (!o_.control_path.empty()) {
            control_ = open_control(o_.control_path);
            if (control_.get() < 0) return 1;
            made_control_ = true;
        }
        server_.set_local_broadcasts(interface_broadcasts());
        // The configuration side binds the devices' own addresses, which only exist inside the
        // private network; with a loopback bind it stays off.
        if (o_.tcp && !is_loopback(o_.bind_ip)) {
            raise_descriptor_limit();
            tcp_.sync_listeners();
        }
        if (!install_signals()) return 1;
        if (!o_.ready_path.empty() && !write_ready(o_.ready_path)) {
            warn("cannot write ready file " + o_.ready_path + ": " + errno_text());
            cleanup();
            return 1;
        }
        std::fprintf(stderr, "nodeweave-sim: %zu devices on %s:%u, %zu TCP listeners\n", server_.size(),
                     format_ipv4(o_.bind_ip).c_str(), static_cast<unsigned>(o_.port), tcp_.listener_count());

        // max_seconds 0 means no deadline, since time_point::max is never reached.
        const auto deadline = o_.max_seconds > 0 ? Clock::now() + std::chrono::seconds(o_.max_seconds)
                                                 : Clock::time_point::max();
        while (!g_stop && Clock::now() < deadline) {
            std::vector<pollfd> fds;
            fds.push_back({udp_.get(), POLLIN, 0});
            if (control_.get() >= 0) fds.push_back({control_.get(), POLLIN, 0});
            // Fixes the positions of existing clients. Clients accepted later in this round are
            // appended after them, and only the first entries are indexed below.
            for (const auto& c : clients_) fds.push_back({c.fd.get(), POLLIN, 0});
            const auto polled_at = Clock::now();
            // Serial links follow the devices only when the TCP side is served.
            if (serving_tcp()) serial_.sync(polled_at);
            tcp_.add_poll_fds(fds, polled_at);
            serial_.add_poll_fds(fds);
            // Takes the earlier of the two sides' due times. When both are -1, the one-second wait
            // stays.
            int due_ms = tcp_.next_due_ms(polled_at);
            if (const int serial_ms = serial_.next_due_ms(polled_at); serial_ms >= 0)
                due_ms = due_ms < 0 ? serial_ms : std::min(due_ms, serial_ms);
            timespec wait{1, 0};
            // For example, due_ms 250 gives {0, 250000000}. 1000 or more keeps the one-second cap.
            if (due_ms >= 0 && due_ms < 1000) wait = {0, static_cast<long>(due_ms) * 1000000L};
            // unblocked_ is in force only during the wait, so a stop signal interrupts it with
            // EINTR, and continue rechecks g_stop.
            const int ready = ::ppoll(fds.data(), fds.size(), &wait, &unblocked_);
            if (ready < 0) {
                if (errno == EINTR) continue;
                warn("poll: " + errno_text());
                break;
            }
            {
                std::vector<Ipv4> taken;
                // Addresses the TCP side reports as taken are added to --iface straight away.
                tcp_.handle(fds, Clock::now(), taken);
                if (!o_.iface.empty())
                    for (Ipv4 ip : taken) add_address(o_.iface, ip);
                tcp_.send_due(Clock::now());
                serial_.handle(fds, Clock::now());
            }
            // Index 0 is always the UDP socket. When a control socket exists it comes next, then
            // the clients.
            if (fds[0].revents & POLLIN) receive_datagrams();
            std::size_t next = 1;
            if (control_.get() >= 0) {
                if (fds[next].revents & POLLIN) accept_clients();
                ++next;
            }
            // Clients accepted just now are not in `fds`; they are polled next time round.
            std::vector<bool> drop(clients_.size(), false);
            for (std::size_t i = 0; next + i < fds.size() && i < clients_.size(); ++i)
                if (fds[next + i].revents & (POLLIN | POLLHUP | POLLERR)) drop[i] = !serve_client(clients_[i]);
            for (std::size_t i = drop.size(); i-- > 0;)
                if (drop[i]) clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        cleanup();
        return 0;
    }

private:
    struct FileCloser {
        void operator()(FILE* f) const { std::fclose(f); }
    };

    // sa_flags is zero, so interrupted calls fail with EINTR. With SIGPIPE ignored, writing to a
    // closed peer returns EPIPE instead of ending the process. unblocked_ keeps the earlier mask
    // minus the two stop signals, for ppoll.
    bool install_signals() {
        struct sigaction sa {};
        sa.sa_handler = on_stop_signal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGTERM, &sa, nullptr);
        ::sigaction(SIGINT, &sa, nullptr);
        ::signal(SIGPIPE, SIG_IGN);
        // The stop signals are only let in while waiting in ppoll, so none is lost between the
        // check of the flag and the wait.
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGTERM);
        sigaddset(&block, SIGINT);
        if (::sigprocmask(SIG_BLOCK, &block, &unblocked_) != 0) return false;
        sigdelset(&unblocked_, SIGTERM);
        sigdelset(&unblocked_, SIGINT);
        return true;
    }

    void raise_descriptor_limit() {
        // Two or three listeners per device: a large fleet needs more than the usual 1024.
        rlimit limit{};
        // Raises only the soft limit, and only up to the hard limit. A failed setrlimit is
        // ignored.
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    }

    bool serving_tcp() const { return o_.tcp && !is_loopback(o_.bind_ip); }

    // Unlinks the control path only when this run created the socket, and clears the flag so a
    // second cleanup does not unlink it again.
    void cleanup() {
        serial_.close_all();
        tcp_.close_all();
        clients_.clear();
        control_.reset();
        if (made_control_) ::unlink(o_.control_path.c_str());
        made_control_ = false;
        udp_.reset();
        record_.reset();
    }

    // Reads at most 256 datagrams per wake so a flood cannot starve the other descriptors. Longer
    // datagrams arrive cut to kReceiveBuffer bytes. dst stays 0 when no IP_PKTINFO message
    // arrives.
    void receive_datagrams() {
        std::uint8_t buf[kReceiveBuffer];
        alignas(cmsghdr) char control[256];
        for (int n = 0; n < kMaxDatagramsPerWake; ++n) {
            sockaddr_in from{};
            iovec iov{buf, sizeof buf};
            msghdr m{};
            m.msg_name = &from;
            m.msg_namelen = sizeof from;
            m.msg_iov = &iov;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            const ssize_t got = ::recvmsg(udp_.get(), &m, 0);
            if (got < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) warn("receive: " + errno_text());
                return;
            }
            Ipv4 dst = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                    in_pktinfo info{};
                    std::memcpy(&info, CMSG_DATA(c), sizeof info);
                    dst = info.ipi_addr.s_addr;
                }
            }
            const auto length = std::min<std::size_t>(static_cast<std::size_t>(got), sizeof buf);
            const auto now = Clock::now();
            Handling h = server_.handle(buf, length, from.sin_addr.s_addr, dst, now);
            // Recorded before anything is answered, so whoever sees a reply also finds its line.
            write_record(h);
            if (!o_.iface.empty())
                for (Ipv4 ip : h.new_addresses) add_address(o_.iface, ip);
            // A device that took a new address listens there from now on.
            if (o_.tcp && !is_loopback(o_.bind_ip) && buf[0] == OP_NETWORK_SET && h.record.value("accepted", false))
                tcp_.sync_listeners();
            // Replies come last, after the record and any address change, so a reply from a new
            // address finds that address on the interface.
            send_replies(h, from);
        }
    }

    // Each answering device's reply is built fresh and sent from its own address. All of them
    // share one kBurstBudget, and losses are counted and warned about once.
    void send_replies(const Handling& h, const sockaddr_in& to) {
        if (h.answering.empty()) return;
        Replier replier(udp_.get());
        const auto give_up = Clock::now() + kBurstBudget;
        std::size_t lost = 0;
        for (std::size_t i : h.answering) {
            const SimDevice& d = server_.device(i);
            if (!replier.send(build_device_reply(d), to, d.ip, give_up)) ++lost;
        }
        if (lost > 0)
            warn(std::to_string(lost) + " of " + std::to_string(h.answering.size()) + " replies not sent: " +
                 replier.last_error());
    }

    // replace substitutes invalid UTF-8 in the record instead of throwing. Each line is flushed at
    // once, so a reader sees it before any reply.
    void write_record(const Handling& h) {
        if (!record_) return;
        const std::string line = h.record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::fprintf(record_.get(), "%s\n", line.c_str());
        std::fflush(record_.get());
    }

    // Accepts at most 8 per wake. Over kMaxControlClients, the newcomer gets an error line and is
    // closed when c goes out of scope.
    void accept_clients() {
        for (int n = 0; n < 8; ++n) {
            Fd c(::accept4(control_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (c.get() < 0) return;
            if (clients_.size() >= kMaxControlClients) {
                reply(c.get(), "error too many control connections");
                continue;
            }
            clients_.push_back(ControlClient{std::move(c), {}});
        }
    }

    // MSG_NOSIGNAL avoids SIGPIPE. A short or failed send counts as failure, and the caller then
    // drops the client.
    static bool reply(int fd, const std::string& text) {
        const std::string line = text + "\n";
        return ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    }

    // Returns false when the client is to be dropped.
    bool serve_client(ControlClient& c) {
        // Reads once per wake. Each complete line, with a trailing CR removed, goes first to the
        // serial side and otherwise to the fleet server, at most 1024 lines per call. A remainder
        // over kMaxControlLine with no newline ends the client.
        char buf[512];
        const ssize_t got = ::recv(c.fd.get(), buf, sizeof buf, 0);
        if (got == 0) return false;
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        c.pending.append(buf, static_cast<std::size_t>(got));
        for (int lines = 0; lines < 1024; ++lines) {
            const auto nl = c.pending.find('\n');
            if (nl == std::string::npos) break;
            std::string line = c.pending.substr(0, nl);
            c.pending.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto serial = serial_.control(line);
            if (!reply(c.fd.get(), serial ? *serial : server_.control(line, Clock::now()))) return false;
        }
        if (c.pending.size() > kMaxControlLine) {
            reply(c.fd.get(), "error line too long");
            return false;
        }
        return true;
    }

    FleetServer& server_;
    const LoopOptions& o_;
    // Initialised after server_, because members are built in declaration order, and both sides
    // keep a reference to it.
    TcpSide tcp_{server_};
    SerialSide serial_{server_};
    Fd udp_;
    Fd control_;
    bool made_control_ = false;
    std::unique_ptr<FILE, FileCloser> record_;
    std::vector<ControlClient> clients_;
    // Filled by install_signals and used only as the ppoll mask.
    sigset_t unblocked_{};
};

} // namespace

// Loop keeps a reference to options, which stays valid because the loop lives only for this call.
int run_fleet(FleetServer& server, const LoopOptions& options) {
    Loop loop(server, options);
    return loop.run();
}

} // namespace nw::sim
