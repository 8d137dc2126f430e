/*
 * Gives each port of a device whose serial peer echoes a TCP data link, and echoes every byte read
 * on it back to all of that port's connections. One Peer per device and port lives in peers_ and
 * holds that link's listeners, connections, retry time and counters. Each loop round calls sync
 * (bring links in line with device state), add_poll_fds (append pollfds and remember in polled_
 * which listener or connection each one is), then handle with the same polled vector. Dead
 * connections are marked by a reset Fd and swept out only at the end of handle. control answers
 * the serial control commands.
 */
#include "serial_side.h"

#include "config/record_framing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nw::sim {

namespace {

// Wait before a client-mode link tries to connect again after a failed attempt, a drop or a
// refused connect.
constexpr auto kRetry = std::chrono::seconds(1);
// 4 << 20 is 4 MiB. Once any connection of a peer has this much queued, add_poll_fds stops reading
// on all of that peer's connections, so the echo cannot grow a queue without bound.
constexpr std::size_t kMaxBacklog = 4 << 20; // echoed bytes waiting per connection
// Accepts beyond this many connections on one port are reset at once.
constexpr std::size_t kMaxConnectionsPerPort = 8;
// 8192 hex digits are 4096 bytes, the limit named in the serial-send error reply.
constexpr std::size_t kMaxSendHex = 8192;

void warn(const std::string& text) {
    std::fprintf(stderr, "nodeweave-sim: %s\n", text.c_str());
}

// Splits on spaces and skips runs of them, keeping at most 8 words; anything after the eighth is
// ignored. For example "serial  aa 2" gives {"serial", "aa", "2"}.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    while (!line.empty() && out.size() < 8) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const std::size_t end = line.find(' ');
        out.push_back(line.substr(0, end));
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    return out;
}

// A dropped link as a device that loses it: reset, not a polite close.
void reset_close(Fd& fd) {
    // Linger on with a zero timeout makes the close send a reset and discard unsent data.
    linger l{1, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    fd.reset();
}

// Two digits per byte, so "0a1F" gives {0x0a, 0x1f}. An odd length, more than kMaxSendHex digits
// or any pair sscanf cannot read empties the whole result.
std::optional<std::vector<std::uint8_t>> from_hex(std::string_view hex) {
    if (hex.size() % 2 != 0 || hex.size() > kMaxSendHex) return std::nullopt;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned v = 0;
        if (std::sscanf(std::string(hex.substr(i, 2)).c_str(), "%2x", &v) != 1) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

} // namespace

// Linear search. sync adds a Peer only when this finds none, so each device and port pair appears
// at most once.
SerialSide::Peer* SerialSide::find(std::size_t device, int port) {
    for (Peer& p : peers_)
        if (p.device == device && p.port == port) return &p;
    return nullptr;
}

// Visits every port 1..ports.size() of every echo device. A device that is down wants the default
// DataLink (mode 0), which closes everything and opens nothing until it is up again.
void SerialSide::sync(Clock::time_point now) {
    for (std::size_t i = 0; i < server_.size(); ++i) {
        const SimDevice& d = server_.device(i);
        if (!d.serial_echo) continue;
        const bool down = server_.down(i, now);
        for (int port = 1; port <= static_cast<int>(d.ports.size()); ++port) {
            Peer* p = find(i, port);
            if (p == nullptr) {
                // push_back can move the existing Peers, so p is taken from back() afterwards and
                // no older pointer is used.
                peers_.push_back(Peer{});
                p = &peers_.back();
                p->device = i;
                p->port = port;
            }
            const DataLink want = down ? DataLink{} : data_link(d, server_.config_live(i), port);
            // Any change closes all listeners and connections before the new link opens. An
            // unchanged client link with no connection reconnects once retry_at has passed.
            if (!(want == p->link)) {
                close(*p);
                p->link = want;
                if (want.mode != 0) open(*p, now);
            } else if (want.mode == LINK_TCP_CLIENT && p->connections.empty() && now >= p->retry_at) {
                connect(*p, now);
            }
        }
    }
}

// Client mode just connects. Server mode with TCP port 0 opens nothing. Otherwise there is one
// listener per device address. IP_FREEBIND lets the bind succeed for an address not on any
// interface. An address that fails is warned about and skipped, and the others still listen.
void SerialSide::open(Peer& p, Clock::time_point now) {
    if (p.link.mode == LINK_TCP_CLIENT) {
        connect(p, now);
        return;
    }
    if (p.link.port == 0) return;
    for (Ipv4 ip : server_.device(p.device).addresses()) {
        Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        const int one = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::setsockopt(fd.get(), IPPROTO_IP, IP_FREEBIND, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(p.link.port);
        a.sin_addr.s_addr = ip;
        // A failed socket() also lands here, so it gets the same warning with its errno.
        if (fd.get() < 0 || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(fd.get(), 8) != 0) {
            warn("serial port " + std::to_string(p.port) + " of " + format_ipv4(ip) + ": TCP " +
                 std::to_string(p.link.port) + " not served: " + std::strerror(errno));
            continue;
        }
        p.listeners.push_back(std::move(fd));
    }
}

void SerialSide::connect(Peer& p, Clock::time_point now) {
    // Set before any early return, so a missing destination, a socket failure or an immediate
    // refusal still waits kRetry before sync tries again.
    p.retry_at = now + kRetry;
    if (p.link.ip == 0 || p.link.port == 0) return;
    Connection c;
    c.fd = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (c.fd.get() < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(p.link.port);
    a.sin_addr.s_addr = p.link.ip;
    // From the device's own address, as the device would connect.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = server_.device(p.device).ip;
    const int one = 1;
    ::setsockopt(c.fd.get(), IPPROTO_IP, IP_FREEBIND, &one, sizeof one);
    ::bind(c.fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local);
    // A non-blocking connect normally reports EINPROGRESS. The connection is then kept as
    // connecting, and handle reads its outcome through SO_ERROR once POLLOUT fires.
    if (::connect(c.fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) return;
    c.connecting = true;
    p.connections.push_back(std::move(c));
}

// Connections are reset so the far side sees a drop. Listener Fds close as the vector is cleared.
void SerialSide::close(Peer& p) {
    p.listeners.clear();
    for (Connection& c : p.connections)
        reset_close(c.fd);
    p.connections.clear();
}

// Only established, live connections get the bytes. Each one queues its own copy in out and then
// flushes what its socket takes.
void SerialSide::send_to_all(Peer& p, const std::uint8_t* data, std::size_t length) {
    for (Connection& c : p.connections) {
        if (c.connecting || c.fd.get() < 0) continue;
        c.out.append(reinterpret_cast<const char*>(data), length);
        flush(c);
    }
}

// Sends until out is empty or the socket is full. A zero-length send or a hard error resets fd,
// and that removes the connection at the end of handle.
void SerialSide::flush(Connection& c) {
    while (!c.out.empty() && c.fd.get() >= 0) {
        const ssize_t n = ::send(c.fd.get(), c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.out.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        c.fd.reset();
        return;
    }
}

// poll_first_ records where this side's entries start in fds, and polled_[s] describes the entry
// at poll_first_ + s. Because every read is echoed to all of a peer's connections, the largest
// queue among them decides whether any of them is read.
void SerialSide::add_poll_fds(std::vector<pollfd>& fds) {
    poll_first_ = fds.size();
    polled_.clear();
    for (std::size_t i = 0; i < peers_.size(); ++i) {
        Peer& p = peers_[i];
        for (std::size_t l = 0; l < p.listeners.size(); ++l) {
            fds.push_back({p.listeners[l].get(), POLLIN, 0});
            polled_.push_back({i, static_cast<int>(l), -1});
        }
        std::size_t backlog = 0;
        for (const Connection& c : p.connections)
            backlog = std::max(backlog, c.out.size());
        for (std::size_t k = 0; k < p.connections.size(); ++k) {
            const Connection& c = p.connections[k];
            // A connecting socket waits only for POLLOUT, which signals that the connect has
            // finished.
            short events = c.connecting ? POLLOUT : (backlog < kMaxBacklog ? POLLIN : 0);
            if (!c.out.empty()) events |= POLLOUT;
            fds.push_back({c.fd.get(), events, 0});
            polled_.push_back({i, -1, static_cast<int>(k)});
        }
    }
}

void SerialSide::handle(const std::vector<pollfd>& fds, Clock::time_point now) {
    // Slots hold indices, not pointers, so each index is checked against the current sizes before
    // use.
    for (std::size_t s = 0; s < polled_.size() && poll_first_ + s < fds.size(); ++s) {
        const short revents = fds[poll_first_ + s].revents;
        if (revents == 0) continue;
        const Slot& slot = polled_[s];
        if (slot.peer >= peers_.size()) continue;
        Peer& p = peers_[slot.peer];
        if (slot.listener >= 0) {
            if (static_cast<std::size_t>(slot.listener) >= p.listeners.size()) continue;
            // Takes at most 16 connections per wake from one listener. accept4 fails with EAGAIN
            // once the queue is empty.
            for (int n = 0; n < 16; ++n) {
                Fd fd(::accept4(p.listeners[static_cast<std::size_t>(slot.listener)].get(), nullptr, nullptr,
                                SOCK_NONBLOCK | SOCK_CLOEXEC));
                if (fd.get() < 0) break;
                if (p.connections.size() >= kMaxConnectionsPerPort) {
                    reset_close(fd);
                    continue;
                }
                const int one = 1;
                ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                Connection c;
                c.fd = std::move(fd);
                p.connections.push_back(std::move(c));
                ++p.accepted;
            }
            continue;
        }
        if (static_cast<std::size_t>(slot.connection) >= p.connections.size()) continue;
        Connection& c = p.connections[static_cast<std::size_t>(slot.connection)];
        if (c.fd.get() < 0) continue;
        // On POLLOUT, SO_ERROR tells whether the connect succeeded. On failure the connection is
        // dropped, and the link is tried again one second later.
        if (c.connecting) {
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(c.fd.get(), SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) {
                c.fd.reset();
                p.retry_at = now + kRetry;
                continue;
            }
            c.connecting = false;
            const int one = 1;
            ::setsockopt(c.fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ++p.connected;
            continue;
        }
        // Flushing first uses room freed by POLLOUT before new echo bytes are queued behind it.
        if (revents & POLLOUT) flush(c);
        if (c.fd.get() >= 0 && (revents & (POLLIN | POLLHUP | POLLERR))) {
            std::uint8_t buffer[65536];
            const ssize_t got = ::recv(c.fd.get(), buffer, sizeof buffer, 0);
            // recv returning 0 means the far side closed the connection. This, or a hard error,
            // drops the connection and arms the retry for client links.
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                c.fd.reset();
                p.retry_at = now + kRetry;
                continue;
            }
            if (got > 0) {
                // Both counters grow by the bytes read once, although send_to_all queues them on
                // every connection, including the one they came from.
                p.received += static_cast<std::uint64_t>(got);
                p.sent += static_cast<std::uint64_t>(got);
                send_to_all(p, buffer, static_cast<std::size_t>(got)); // the echo of the serial line
            }
        }
    }
    // Removal waits until every slot has been handled, because erasing earlier would shift the
    // indices that later slots still refer to.
    for (Peer& p : peers_)
        p.connections.erase(std::remove_if(p.connections.begin(), p.connections.end(),
                                           [](const Connection& c) { return c.fd.get() < 0; }),
                            p.connections.end());
}

// Only client links with no connection have a retry pending. ceil turns 0.2 ms left into 1 ms
// rather than 0. The result is capped at 1000, and -1 means none are waiting.
int SerialSide::next_due_ms(Clock::time_point now) const {
    int best = -1;
    for (const Peer& p : peers_) {
        if (p.link.mode != LINK_TCP_CLIENT || !p.connections.empty()) continue;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(p.retry_at - now).count();
        const int ms = left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
        if (best < 0 || ms < best) best = ms;
    }
    return best;
}

// Returns nullopt for any other line, so the caller can pass it on to the fleet server.
std::optional<std::string> SerialSide::control(std::string_view line) {
    const auto w = words(line);
    if (w.empty() || (w[0] != "serial" && w[0] != "serial-send" && w[0] != "serial-drop"))
        return std::nullopt;
    if (w.size() < 3) return "error usage: serial MAC N [IP] | serial-send MAC N HEX | serial-drop MAC N";
    std::string error;
    // The optional IP is passed to named only for "serial" with exactly four words. Only the first
    // device that matches is used.
    const auto hits = server_.named(w[1], w[0] == "serial" && w.size() == 4 ? w[3] : "", error);
    if (hits.empty()) return error;
    int port = 0;
    try {
        // stoi reads the leading digits, so "2x" gives port 2. Text with no digits, or an
        // out-of-range number, throws and gets the error reply.
        port = std::stoi(std::string(w[2]));
    } catch (const std::exception&) {
        return "error bad port number";
    }
    if (!server_.device(hits.front()).serial_echo) return std::string("error the device has no serial peer");
    Peer* p = find(hits.front(), port);
    if (p == nullptr) return std::string("error no port ") + std::string(w[2]);
    if (w[0] == "serial-send") {
        if (w.size() != 4) return std::string("error usage: serial-send MAC N HEX");
        const auto bytes = from_hex(w[3]);
        if (!bytes) return std::string("error expected up to 4096 bytes as hex");
        std::size_t reached = 0;
        for (const Connection& c : p->connections)
            reached += c.connecting || c.fd.get() < 0 ? 0 : 1;
        p->sent += bytes->size() * reached;
        send_to_all(*p, bytes->data(), bytes->size());
        return "ok " + std::to_string(reached);
    }
    if (w[0] == "serial-drop") {
        const std::size_t n = p->connections.size();
        for (Connection& c : p->connections)
            reset_close(c.fd);
        p->connections.clear();
        p->dropped += n;
        // control has no time argument, so the retry delay is measured from the current clock.
        p->retry_at = Clock::now() + kRetry;
        return "ok " + std::to_string(n);
    }
    // Counts connections that are no longer connecting, for the status JSON.
    std::size_t open = 0;
    for (const Connection& c : p->connections)
        open += c.connecting ? 0 : 1;
    const nlohmann::json j = {{"mode", p->link.mode},      {"ip", format_ipv4(p->link.ip)},
                              {"tcp_port", p->link.port},  {"listening", !p->listeners.empty()},
                              {"connections", open},       {"accepted", p->accepted},
                              {"connected", p->connected}, {"dropped", p->dropped},
                              {"received", p->received},   {"sent", p->sent}};
    return j.dump();
}

} // namespace nw::sim
