// Virtual COM throughput and round trips: nodeweave-vcomd against socat in the same run, both
// roles, on loopback inside a private network namespace (scripts/bench-vcom.sh makes it).
//
// An echo peer stands for the device: a TCP server for the connect role (the workstation
// connects, as to a device in TCP server mode), a TCP client for the listen role. Through each
// path the bench opens the port as a serial program would (raw, 115200), measures 2000 round trips
// of 16 bytes after 50 warm-ups, then writes 16 MiB in 4 KiB writes while reading the echo back,
// counted one way, and compares the SHA-256 of what came back with what was sent. The bare TCP
// path to the same echo server is the floor. Each run goes through every path; the summary gives
// medians over the runs and the ratios against socat.
//
//   vcom_bench --vcomd PATH [--socat PATH] [--runs N]
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawn, so the daemon and socat start with this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// 16 << 20 is 16,777,216 bytes, which is 4096 chunks of kChunk, so the writer in measure ends
// exactly at kTotal. It is also a multiple of 8, so the payload fill loop in main never copies
// past the end.
constexpr std::size_t kTotal = 16 << 20; // bytes of the throughput test
constexpr std::size_t kChunk = 4096;     // bytes per write
// The round trips take their messages from the start of the payload: (50 + 2000) × 16 = 32,800
// bytes, well inside kTotal.
constexpr int kRoundTrips = 2000;
constexpr int kWarmUps = 50;
constexpr std::size_t kMessage = 16;
// When this runs out, read_some returns 0, and read_exact and the bulk loop treat that the same as
// a closed connection.
constexpr int kReadTimeoutMs = 5000;                    // one read may wait this long
// One deadline covers both the round trips and the bulk transfer of a path, so a stalled path ends
// the measurement instead of hanging the run.
constexpr auto kPathBudget = std::chrono::seconds(120); // one path's whole measurement
// The daemon is also given this value as --max-seconds, so every helper process has the same upper
// lifetime.
constexpr int kPeerSeconds = 900;                       // echo peers end by themselves after this

constexpr std::uint16_t kEchoPort = 7001;        // the echo server (connect role)
constexpr std::uint16_t kSocatListenPort = 7002; // socat's listener (listen role)
constexpr std::uint16_t kOursListenPort = 7003;  // our listener (listen role)

// One path's outcome in one run. ok is set only when the round trips and the bulk transfer both
// completed, and error is filled otherwise. intact is set only after a completed transfer, from
// the hash comparison. mbps counts 10^6 bytes per second, and the rtt fields are in microseconds.
struct Result {
    std::string label;
    double mbps = 0;
    double rtt_median = 0, rtt_p99 = 0;
    bool intact = false;
    bool ok = false;
    std::string error;
};

[[noreturn]] void die(const std::string& text) {
    std::fprintf(stderr, "vcom_bench: %s\n", text.c_str());
    std::exit(1);
}

// Loopback only: a namespace with any other interface could reach a real network.
bool private_namespace() {
    // if_nameindex lists the interfaces of the current network namespace. A failed call counts as
    // not private.
    struct if_nameindex* names = if_nameindex();
    if (names == nullptr) return false;
    bool only_lo = true;
    // The array ends with an entry whose index is 0. Any name other than "lo" clears the flag.
    for (struct if_nameindex* n = names; n->if_index != 0; ++n)
        if (std::strcmp(n->if_name, "lo") != 0) only_lo = false;
    if_freenameindex(names);
    return only_lo;
}

// Turns off Nagle's algorithm so a 16-byte message is sent at once instead of waiting for an
// acknowledgement. The setsockopt result is ignored.
void tcp_nodelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Echoes every connection until it closes; the child process of an echo peer.
void echo_connections(int listener, int first) {
    // A listener of -1 means a client-mode peer that never accepts. A first of -1 means there is
    // no connection yet. The loop runs until kPeerSeconds pass, or until there is no listener and
    // no connection is left.
    std::vector<int> conns;
    if (first >= 0) conns.push_back(first);
    const auto end = Clock::now() + std::chrono::seconds(kPeerSeconds);
    std::vector<char> buffer(65536);
    // With a listener the loop keeps polling even when no connection is open, so a server peer
    // lives for the whole kPeerSeconds.
    while (Clock::now() < end && (listener >= 0 || !conns.empty())) {
        std::vector<pollfd> fds;
        if (listener >= 0) fds.push_back({listener, POLLIN, 0});
        for (int c : conns)
            fds.push_back({c, POLLIN, 0});
        // The one-second poll timeout makes the end time get checked even when nothing arrives. A
        // timeout or a poll error just starts the next round.
        if (::poll(fds.data(), fds.size(), 1000) <= 0) continue;
        // at is the index in fds of the first connection. It is 1 when fds[0] holds the listener.
        std::size_t at = 0;
        // keep is rebuilt each round, in the same order that fds is built next round. A connection
        // accepted this round is only polled from the next round on.
        std::vector<int> keep; // the connections for the next round, a new one first
        if (listener >= 0) {
            if (fds[0].revents & POLLIN) {
                const int c = ::accept(listener, nullptr, nullptr);
                // At most 64 connections are echoed. One accepted beyond that is closed at once.
                if (c >= 0 && conns.size() < 64) {
                    tcp_nodelay(c);
                    keep.push_back(c);
                } else if (c >= 0) {
                    ::close(c);
                }
            }
            at = 1;
        }
        for (std::size_t i = at; i < fds.size(); ++i) {
            const int c = fds[i].fd;
            bool alive = true;
            // POLLHUP and POLLERR also lead to recv, which then returns 0 or -1, so the connection
            // is closed.
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(c, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    alive = false;
                } else {
                    // The loop sends back the whole received chunk before serving anyone else.
                    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
                    for (ssize_t sent = 0; sent < n;) {
                        const ssize_t m =
                            ::send(c, buffer.data() + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
                        if (m <= 0) {
                            alive = false;
                            break;
                        }
                        sent += m;
                    }
                }
            }
            if (alive)
                keep.push_back(c);
            else
                ::close(c);
        }
        conns = keep;
    }
    // _Exit skips atexit handlers and stdio flushing, so stdout data buffered in the parent at
    // fork time is not written a second time by the child.
    std::_Exit(0);
}

// The socket is bound and listening before the fork, so connections are queued as soon as this
// returns, even before the child polls. The parent then closes its copy. SO_REUSEADDR lets a new
// run bind the port while old connections sit in TIME_WAIT.
pid_t start_echo_server(std::uint16_t port) {
    const int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in a = loopback(port);
    if (::bind(l, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(l, 16) != 0)
        die("echo server: " + std::string(std::strerror(errno)));
    // If fork fails, pid is -1. stop() ignores pids of zero or below.
    const pid_t pid = ::fork();
    // The child never returns from here, because echo_connections ends in _Exit.
    if (pid == 0) echo_connections(l, -1);
    ::close(l);
    return pid;
}

// The device in TCP client mode: connects (retrying for 10 s), then echoes.
pid_t start_echo_client(std::uint16_t port) {
    // The parent returns at once. Only the child retries connecting, so the caller does not block.
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
        // Each attempt gets a fresh socket, because a socket whose connect failed is closed and
        // not reused.
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = loopback(port);
        if (::connect(c, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
            tcp_nodelay(c);
            // echo_connections never returns, so the close below runs only after a failed attempt.
            echo_connections(-1, c);
        }
        ::close(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Exit status 1 means no connection succeeded within 10 s.
    std::_Exit(1);
}

// args is copied because posix_spawn takes mutable char* arguments. argv[0] must be a path, since
// posix_spawn does not search PATH. stdin is /dev/null, stdout is appended to the log, and stderr
// is duplicated from stdout, so both outputs land in the same log.
pid_t spawn(const std::vector<std::string>& args, const std::string& log) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = 0;
    // posix_spawn returns an error number instead of setting errno, so rc is what strerror gets.
    const int rc = ::posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0) die("cannot start " + args[0] + ": " + std::strerror(rc));
    return pid;
}

// Sends SIGTERM and checks 100 times, 50 ms apart, which is up to 5 s. After that it sends SIGKILL
// and waits without a limit. Waiting reaps the child, and resetting pid to 0 makes a second stop
// do nothing.
void stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = 0;
}

// Polls every 20 ms. It is used for the daemon's control socket and socat's pty link, which both
// appear some time after spawn.
bool wait_for_path(const std::string& path, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (::access(path.c_str(), F_OK) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// O_NOCTTY keeps the pty from becoming this process's controlling terminal. cfmakeraw turns off
// echo, line editing and CR/LF translation, so every byte passes unchanged, which the hash
// comparison depends on. VMIN 1 with VTIME 0 lets a read return as soon as one byte is there.
// tcflush drops anything queued before the measurement. The termios call results are ignored.
int open_tty(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return -1;
    }
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, B115200);
    ::cfsetospeed(&t, B115200);
    ::tcsetattr(fd, TCSANOW, &t);
    ::tcflush(fd, TCIOFLUSH);
    return fd;
}

// The floor path connects straight to the echo server, with no serial layer between.
int open_tcp(std::uint16_t port, std::string& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        error = std::string("connect: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    tcp_nodelay(fd);
    return fd;
}

// Continues after partial writes and retries on EINTR. Any other error, or a write of 0, gives
// false.
bool write_all(int fd, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t m = ::write(fd, data, n);
        if (m < 0 && errno == EINTR) continue;
        if (m <= 0) return false;
        data += m;
        n -= static_cast<std::size_t>(m);
    }
    return true;
}

// One read, waiting at most kReadTimeoutMs; 0 on time-out or end.
ssize_t read_some(int fd, std::uint8_t* into, std::size_t n) {
    pollfd p{fd, POLLIN, 0};
    // Returns 0 when poll times out or fails, and -1 when read fails. Callers treat any value of 0
    // or below as the end.
    if (::poll(&p, 1, kReadTimeoutMs) <= 0) return 0;
    return ::read(fd, into, n);
}

// The deadline is checked before each read. A read that starts just before the deadline can still
// wait up to kReadTimeoutMs past it.
bool read_exact(int fd, std::uint8_t* into, std::size_t n, Clock::time_point deadline) {
    while (n > 0) {
        if (Clock::now() > deadline) return false;
        const ssize_t m = read_some(fd, into, n);
        if (m <= 0) return false;
        into += m;
        n -= static_cast<std::size_t>(m);
    }
    return true;
}

// Wraps an OpenSSL EVP SHA-256 context. hex() finalizes the context, so each object yields one
// digest: 32 bytes as 64 lowercase hex characters.
class Sha256 {
  public:
    Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
    ~Sha256() { EVP_MD_CTX_free(ctx_); }
    void update(const void* data, std::size_t n) { EVP_DigestUpdate(ctx_, data, n); }
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        EVP_DigestFinal_ex(ctx_, digest, &length);
        std::string out;
        char two[3];
        for (unsigned i = 0; i < length; ++i) {
            std::snprintf(two, sizeof two, "%02x", digest[i]);
            out += two;
        }
        return out;
    }

  private:
    EVP_MD_CTX* ctx_;
};

// Round trips come first, then bulk. In the bulk phase a writer thread and this thread use fd at
// the same time. Writing all 16 MiB before reading would fill the echo path's buffers until both
// ends blocked on send.
Result measure(int fd, const std::string& label, const std::vector<std::uint8_t>& payload,
               const std::string& sent_hash) {
    Result r;
    r.label = label;
    const auto deadline = Clock::now() + kPathBudget;
    std::vector<double> rtt;
    std::uint8_t back[kMessage];
    for (int i = 0; i < kWarmUps + kRoundTrips; ++i) {
        // Message i is payload bytes i×16 to i×16+15. Each trip sends different bytes, so an echo
        // left over from an earlier trip shows up as a change.
        const std::uint8_t* m = payload.data() + static_cast<std::size_t>(i) * kMessage;
        const auto t0 = Clock::now();
        // t0 is taken before the write, so the time covers the write as well as the echo.
        if (!write_all(fd, m, kMessage) || !read_exact(fd, back, kMessage, deadline)) {
            r.error = "round trip " + std::to_string(i) + " did not come back";
            return r;
        }
        const auto t1 = Clock::now();
        if (std::memcmp(back, m, kMessage) != 0) {
            r.error = "round trip " + std::to_string(i) + " came back changed";
            return r;
        }
        // Only the 2000 trips after the 50 warm-ups are recorded, in microseconds.
        if (i >= kWarmUps) rtt.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(rtt.begin(), rtt.end());
    // With 2000 sorted samples, the median is index 1000 and the p99 value is index 2000 × 99 /
    // 100 − 1 = 1979.
    r.rtt_median = rtt[rtt.size() / 2];
    r.rtt_p99 = rtt[rtt.size() * 99 / 100 - 1];

    // Set by the writer thread, and read here after join.
    std::atomic<bool> write_failed{false};
    // The clock starts before the thread is created, so the throughput includes thread start-up.
    const auto t0 = Clock::now();
    std::thread writer([&] {
        for (std::size_t at = 0; at < kTotal; at += kChunk) {
            // The writer stops at the deadline or at the first failed write, and flags it.
            if (Clock::now() > deadline || !write_all(fd, payload.data() + at, kChunk)) {
                write_failed = true;
                return;
            }
        }
    });
    Sha256 hash;
    std::vector<std::uint8_t> buffer(65536);
    std::size_t got = 0;
    while (got < kTotal && Clock::now() < deadline) {
        // Reads are capped at the bytes still expected, so got never goes past kTotal.
        const ssize_t n = read_some(fd, buffer.data(), std::min(buffer.size(), kTotal - got));
        // A 5 s silence, end of file or a read error stops the loop. The shortfall is reported
        // below.
        if (n <= 0) break;
        hash.update(buffer.data(), static_cast<std::size_t>(n));
        got += static_cast<std::size_t>(n);
    }
    // t1 is taken at the last byte read, before join.
    const auto t1 = Clock::now();
    writer.join();
    // A short transfer is an error. A complete transfer with different bytes still counts as ok,
    // with intact false.
    if (got < kTotal || write_failed) {
        r.error = "bulk transfer stopped after " + std::to_string(got) + " bytes";
        return r;
    }
    // For example, 16,777,216 bytes in 0.5 s gives 33.55, printed as 33.6 MB/s.
    r.mbps = static_cast<double>(kTotal) / std::chrono::duration<double>(t1 - t0).count() / 1e6;
    r.intact = hash.hex() == sent_hash;
    r.ok = true;
    return r;
}

// One JSON object per line for each path and run.
void print(const Result& r, int run) {
    if (!r.ok) {
        std::printf("{\"run\": %d, \"label\": \"%s\", \"error\": \"%s\"}\n", run, r.label.c_str(),
                    r.error.c_str());
    } else {
        std::printf(
            "{\"run\": %d, \"label\": \"%s\", \"MBps\": %.1f, \"intact\": %s, \"rtt_us_median\": %.1f, "
            "\"rtt_us_p99\": %.1f}\n",
            run, r.label.c_str(), r.mbps, r.intact ? "true" : "false", r.rtt_median, r.rtt_p99);
    }
    // Flushed so each line shows up as soon as its path is measured, even when stdout is a pipe.
    std::fflush(stdout);
}

// Takes the upper middle element. Five runs give index 2, four runs also give index 2. An empty
// vector gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One request line to the daemon's control socket; the reply line.
std::string control(const std::string& socket_path, const std::string& lines) {
    // Shutting down the write side tells the daemon the request is complete. The reply is read
    // until the daemon closes or stays silent for 5 s. A failed connect gives "". snprintf
    // truncates a path longer than sun_path.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return "";
    }
    write_all(fd, reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size());
    ::shutdown(fd, SHUT_WR);
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = read_some(fd, reinterpret_cast<std::uint8_t*>(buffer), sizeof buffer)) > 0;)
        reply.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return reply;
}

} // namespace

int main(int argc, char** argv) {
    std::string vcomd, socat = "/usr/bin/socat";
    int runs = 5;
    // Arguments are read in pairs, and a trailing argument without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--vcomd")
            vcomd = argv[i + 1];
        else if (key == "--socat")
            socat = argv[i + 1];
        else if (key == "--runs")
            runs = std::clamp(std::atoi(argv[i + 1]), 1, 50);
        else
            die("unknown argument " + key);
    }
    if (vcomd.empty()) die("usage: vcom_bench --vcomd PATH [--socat PATH] [--runs N]");
    if (!private_namespace())
        die("refusing to run outside a private network namespace with only lo (use scripts/bench-vcom.sh)");
    if (::access(socat.c_str(), X_OK) != 0) die(socat + " is missing (scripts/deps.sh installs socat)");
    ::signal(SIGPIPE, SIG_IGN);

    char templ[] = "/tmp/nw-vcom-bench-XXXXXX";
    // mkdtemp replaces the XXXXXX in templ in place.
    if (::mkdtemp(templ) == nullptr) die("mkdtemp");
    const std::string dir = templ;
    const std::string log = dir + "/peers.log";

    std::vector<std::uint8_t> payload(kTotal);
    // A fixed seed gives the same payload in every run and every invocation.
    std::mt19937_64 random(20240613);
    for (std::size_t i = 0; i < kTotal; i += 8) {
        const std::uint64_t v = random();
        std::memcpy(payload.data() + i, &v, 8);
    }
    Sha256 sent;
    sent.update(payload.data(), payload.size());
    // Computed once, and compared against each path's bulk transfer.
    const std::string sent_hash = sent.hex();

    // The floor path, socat's connect role and the daemon's COM1 all connect to this one echo
    // server.
    pid_t echo_server = start_echo_server(kEchoPort);
    // Our daemon, set up once through its control socket: COM1 connects, COM2 listens.
    const std::string vdir = dir + "/vcomd";
    // The daemon is started once and serves all runs.
    pid_t daemon = spawn({vcomd, "--dir", vdir, "--max-seconds", std::to_string(kPeerSeconds)}, log);
    // The control socket appearing is taken as the sign that the daemon is ready.
    if (!wait_for_path(vdir + "/control.sock", 5000)) die("nodeweave-vcomd did not start (see " + log + ")");
    // Five request lines. The check below requires exactly one OK line for each.
    const std::string reply =
        control(vdir + "/control.sock",
                "ADD COM1\nSET COM1 remote_host=127.0.0.1 remote_port=" + std::to_string(kEchoPort) +
                    " connect_enabled=1 restore_connection=1\nADD COM2\nSET COM2 listen_port=" +
                    std::to_string(kOursListenPort) + " listen_enabled=1\nCOMMIT\n");
    if (reply != "OK\nOK\nOK\nOK\nOK\n") die("nodeweave-vcomd refused the set-up: " + reply);

    std::map<std::string, std::vector<Result>> all;
    for (int run = 1; run <= runs; ++run) {
        // floor-tcp always runs first in a run.
        std::vector<std::string> order = {"floor-tcp", "socat-connect", "ours-connect", "socat-listen",
                                          "ours-listen"};
        // Ours and socat take turns at going first, so neither always meets a warmer machine.
        if (run % 2 == 0) {
            // On even runs the daemon's paths go before socat's in both roles.
            std::swap(order[1], order[2]);
            std::swap(order[3], order[4]);
        }
        for (const std::string& label : order) {
            std::string error;
            int fd = -1;
            // helper holds socat and peer holds the echo client. Both stay 0 when unused, so
            // stop() does nothing for them.
            pid_t helper = 0, peer = 0;
            if (label == "floor-tcp") {
                fd = open_tcp(kEchoPort, error);
            } else if (label == "socat-connect") {
                const std::string link = dir + "/ttyS0";
                // socat creates a pty reachable through the link path. It is asked to wait until
                // the slave side is opened before it connects over TCP.
                helper = spawn({socat, "PTY,link=" + link + ",rawer,wait-slave,pty-interval=0.1",
                                "TCP:127.0.0.1:" + std::to_string(kEchoPort) + ",nodelay"},
                               log);
                // If the link does not appear within 5 s, fd stays -1 with an empty error, which
                // is reported as "the port did not appear".
                fd = wait_for_path(link, 5000) ? open_tty(link, error) : -1;
            } else if (label == "socat-listen") {
                const std::string link = dir + "/ttyS1";
                helper = spawn(
                    {socat, "PTY,link=" + link + ",rawer,wait-slave,pty-interval=0.1",
                     "TCP-LISTEN:" + std::to_string(kSocatListenPort) + ",bind=127.0.0.1,reuseaddr,nodelay"},
                    log);
                if (wait_for_path(link, 5000)) {
                    fd = open_tty(link, error);
                    // The echo client is started after the tty is opened, and it retries its
                    // connect for up to 10 s.
                    peer = start_echo_client(kSocatListenPort);
                }
            } else if (label == "ours-connect") {
                // The daemon's COM1 pty, already connected to the echo server by the set-up.
                fd = open_tty(vdir + "/ttyNW1", error);
            } else {
                fd = open_tty(vdir + "/ttyNW2", error);
                // The daemon's COM2 pty, whose device is the echo client connecting to
                // kOursListenPort.
                peer = start_echo_client(kOursListenPort);
                // Bytes written before the peer's connection is taken are dropped: wait for it.
                const auto end = Clock::now() + std::chrono::seconds(5);
                // STATUS is polled every 20 ms for up to 5 s. If the link never reports up, the
                // measurement goes ahead anyway.
                while (Clock::now() < end &&
                       control(vdir + "/control.sock", "STATUS COM2\n").find(" link=up ") ==
                           std::string::npos)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            Result r;
            if (fd < 0) {
                r.label = label;
                r.error = error.empty() ? "the port did not appear" : error;
            } else {
                // socat takes its peer's connection only after the port opened.
                if (label == "socat-listen") std::this_thread::sleep_for(std::chrono::milliseconds(300));
                // For socat-listen, the only wait for the peer's connection is the fixed 300 ms
                // pause above.
                r = measure(fd, label, payload, sent_hash);
                ::close(fd);
            }
            print(r, run);
            // Failed results are stored too, so the summary can count them.
            all[label].push_back(r);
            stop(peer);
            stop(helper);
            // Our connect role lets the device go after the last close; wait for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    // The daemon and echo server are stopped only after every run.
    stop(daemon);
    stop(echo_server);

    // Medians over the successful runs only. intact holds only if every run succeeded and matched.
    // A label with no results gives medians of 0, intact true and 0 failures.
    const auto summary = [&](const std::string& label) {
        std::vector<double> mbps, rtt;
        bool intact = true;
        int failed = 0;
        for (const Result& r : all[label]) {
            if (!r.ok) {
                ++failed;
                continue;
            }
            mbps.push_back(r.mbps);
            rtt.push_back(r.rtt_median);
            intact = intact && r.intact;
        }
        struct S {
            double mbps, rtt;
            bool intact;
            int failed;
        };
        return S{median(mbps), median(rtt), intact && failed == 0, failed};
    };
    // The floor is printed for reference and does not count towards the goals.
    const auto floor = summary("floor-tcp");
    std::printf("\nmedians over %d runs (floor: bare TCP %.1f MB/s, round trip %.1f us)\n", runs, floor.mbps,
                floor.rtt);
    // The exit status is 0 only when both roles meet the speed goal, the round-trip goal and
    // intact.
    bool goals = true;
    for (const char* role : {"connect", "listen"}) {
        const auto ours = summary(std::string("ours-") + role);
        const auto theirs = summary(std::string("socat-") + role);
        const bool fast = ours.mbps >= 50.0;
        // For example, ours 95 µs against socat 70 µs is a difference of 25, so the goal is met.
        // 101 against 70 misses it.
        const bool quick = ours.rtt - theirs.rtt <= 30.0;
        goals = goals && fast && quick && ours.intact;
        // The ratio prints 0 when socat's median is 0, which avoids dividing by zero.
        std::printf("%-7s  ours %.1f MB/s, socat %.1f MB/s, ratio %.2f (goal: ours >= 50 MB/s: %s)\n", role,
                    ours.mbps, theirs.mbps, theirs.mbps > 0 ? ours.mbps / theirs.mbps : 0.0,
                    fast ? "met" : "MISSED");
        std::printf("%-7s  round trip median ours %.1f us, socat %.1f us, difference %+.1f us, ratio %.2f "
                    "(goal: within +30 us: %s)\n",
                    role, ours.rtt, theirs.rtt, ours.rtt - theirs.rtt,
                    theirs.rtt > 0 ? ours.rtt / theirs.rtt : 0.0, quick ? "met" : "MISSED");
        std::printf("%-7s  every byte intact (SHA-256): ours %s, socat %s%s\n", role,
                    ours.intact ? "yes" : "NO", theirs.intact ? "yes" : "NO",
                    ours.failed + theirs.failed > 0 ? " (some runs failed, see above)" : "");
    }
    // Removes the temporary directory, including peers.log.
    std::filesystem::remove_all(dir);
    return goals ? 0 : 1;
}
