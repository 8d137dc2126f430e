/*
 * Serves the simulator's TCP side for each device. sync_listeners opens non-blocking listeners on
 * each address and port a device offers. add_poll_fds and handle tie those listeners and the
 * accepted connections to one poll set, and accepted connections get a greeting, then replies from
 * the fleet server's configuration or firmware handlers. Replies are queued as timed pieces rather
 * than sent at once, so configured faults can delay, split, cut or end them; flush sends what is
 * due, and next_due_ms tells the loop how long it may sleep. add_poll_fds must run before handle
 * on the same poll set, because handle finds each descriptor by the positions it recorded.
 */
#include "tcp_side.h"

#include "config/record_framing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace nw::sim {

namespace {

// Above this many open connections, new ones are reset instead of served, whatever the device.
constexpr std::size_t kMaxConnections = 2048;
// A connection that has neither read nor been accepted for longer than this is ended by handle's
// sweep.
constexpr auto kIdleLimit = std::chrono::seconds(60);
// Spacing between the pieces of a split reply. Four pieces starting at T leave at T, T+15, T+30
// and T+45 ms.
constexpr auto kSplitGap = std::chrono::milliseconds(15);
// Spacing between records when each record goes in its own segment.
constexpr auto kRecordGap = std::chrono::milliseconds(100);
// Caps the accepts per listener per wake, so one busy listener cannot hold up the rest of the poll
// round.
constexpr int kAcceptsPerWake = 64;

void warn(const std::string& text) {
    std::fprintf(stderr, "nodeweave-sim: %s\n", text.c_str());
}

// On any failure it leaves the reason in `error` and returns a descriptor the caller sees as
// negative. The listener is non-blocking, so accept_on can drain it until accept4 fails.
Fd open_listener(Ipv4 ip, std::uint16_t port, std::string& error) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        error = std::strerror(errno);
        return fd;
    }
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The address may not be on an interface yet (a device that just took a new one); the
    // listener starts answering once it is.
    ::setsockopt(fd.get(), IPPROTO_IP, IP_FREEBIND, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    // The address goes into s_addr as it is, while the port is converted with htons.
    a.sin_addr.s_addr = ip;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd.get(), 64) != 0) {
        error = std::strerror(errno);
        return Fd();
    }
    return fd;
}

// A refused connection: the device is restarting. Closing with a zero linger resets it.
void reset_close(Fd& fd) {
    linger l{1, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    fd.reset();
}

// Lays out the option bytes, CR LF, the device's greeting text, then a closing CR LF.
std::vector<std::uint8_t> greeting_of(const SimDevice& d) {
    // Telnet option offers first, as a terminal server greets, then the text.
    std::vector<std::uint8_t> g = {kIac, 0xFB, 0x01, kIac, 0xFB, 0x03, '\r', '\n'};
    g.insert(g.end(), d.greeting.begin(), d.greeting.end());
    g.push_back('\r');
    g.push_back('\n');
    return g;
}

// Cut points in the middle of each record, so that no piece ends where a record does.
std::vector<std::vector<std::uint8_t>> split_inside_records(const std::vector<std::uint8_t>& reply) {
    std::vector<std::size_t> cuts;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < reply.size(); ++i) {
        if (reply[i] == kIac && reply[i + 1] == kSe) {
            cuts.push_back(start + (i + 2 - start) / 2);
            start = i + 2;
        }
    }
    // Without any record end, a single cut at the middle is used. For a one-byte reply that cut is
    // 0, the next loop drops it, and the reply stays whole.
    if (cuts.empty()) cuts.push_back(reply.size() / 2);
    // At most four pieces: a few cuts spread over the reply.
    std::vector<std::size_t> chosen;
    // The step spreads the at most three chosen cuts over the list: with 7 cuts the step is 2, so
    // cuts 0, 2 and 4 are used.
    const std::size_t step = std::max<std::size_t>(1, cuts.size() / 3);
    for (std::size_t i = 0; i < cuts.size() && chosen.size() < 3; i += step)
        if (cuts[i] > 0 && cuts[i] < reply.size()) chosen.push_back(cuts[i]);
    std::vector<std::vector<std::uint8_t>> pieces;
    std::size_t from = 0;
    for (std::size_t cut : chosen) {
        if (cut <= from) continue;
        pieces.emplace_back(reply.begin() + static_cast<long>(from), reply.begin() + static_cast<long>(cut));
        from = cut;
    }
    pieces.emplace_back(reply.begin() + static_cast<long>(from), reply.end());
    return pieces;
}

} // namespace

// bound_ takes the addresses before any socket opens, so sync_listeners does not retry a failed
// port until the device's address list changes again.
void TcpSide::open_device(std::size_t index) {
    const SimDevice& d = server_.device(index);
    std::vector<Ipv4> addresses = d.addresses();
    bound_[index] = addresses;
    struct Want {
        std::uint16_t port;
        bool probe;
    };
    std::vector<Want> wanted;
    // A device without serial ports offers no login, so it has no configuration port.
    if (d.serial_ports > 0) wanted.push_back({d.config_port(), false});
    for (std::uint16_t p : d.probe_ports)
        wanted.push_back({p, true});
    for (Ipv4 ip : addresses) {
        for (const Want& w : wanted) {
            std::string error;
            Fd fd = open_listener(ip, w.port, error);
            if (fd.get() < 0) {
                warn("device " + std::to_string(index) + " (" + format_ipv4(d.ip) + "): TCP " +
                     format_ipv4(ip) + ":" + std::to_string(w.port) + " not served: " + error);
                continue;
            }
            Listener l{std::move(fd), index, ip, w.port, w.probe};
            // Only probe ports can be firmware ports. firmware_protocol_on also fills in which
            // protocol the listener's connections will speak.
            l.firmware = w.probe && firmware_protocol_on(d, w.port, l.protocol);
            listeners_.push_back(std::move(l));
        }
    }
}

void TcpSide::sync_listeners() {
    // Taken when bound_ does not match the device count. This is the case on the first call, and
    // after close_all, while bound_ is empty.
    if (bound_.size() != server_.size()) {
        bound_.assign(server_.size(), {});
        for (std::size_t i = 0; i < server_.size(); ++i)
            open_device(i);
        return;
    }
    for (std::size_t i = 0; i < server_.size(); ++i) {
        // Only devices whose address list differs, compared in order, lose their listeners and get
        // them reopened. Connections already accepted on the old listeners stay open.
        if (server_.device(i).addresses() == bound_[i]) continue;
        listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                        [&](const Listener& l) { return l.device == i; }),
                         listeners_.end());
        open_device(i);
    }
}

void TcpSide::add_poll_fds(std::vector<pollfd>& fds, Clock::time_point now) {
    // Listeners first, then connections. The counts are kept because handle may add connections
    // and listeners before it has read every result.
    poll_first_ = fds.size();
    poll_listeners_ = listeners_.size();
    poll_connections_ = connections_.size();
    for (const Listener& l : listeners_)
        fds.push_back({l.fd.get(), POLLIN, 0});
    for (const Connection& c : connections_) {
        short events = POLLIN;
        // POLLOUT is asked for only when the head piece is already due, so a queue still waiting
        // on a delay does not wake the poll at once.
        if (!c.queue.empty() && c.queue.front().due <= now) events |= POLLOUT;
        fds.push_back({c.fd.get(), events, 0});
    }
}

void TcpSide::handle(const std::vector<pollfd>& fds, Clock::time_point now,
                     std::vector<Ipv4>& new_addresses) {
    // Connections accepted now are appended after the ones that were polled.
    for (std::size_t i = 0; i < poll_connections_ && i < connections_.size(); ++i) {
        // Only connections that were in the poll set are indexed here, so each result matches the
        // connection it was asked for.
        const pollfd& p = fds[poll_first_ + poll_listeners_ + i];
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) serve(connections_[i], now, new_addresses);
        if (p.revents & POLLOUT) flush(connections_[i], now);
    }
    // Listeners are handled after connections, so connections accepted now, appended at the end,
    // never meet a pollfd entry that was not theirs.
    for (std::size_t i = 0; i < poll_listeners_ && i < listeners_.size(); ++i)
        if (fds[poll_first_ + i].revents & POLLIN) accept_on(listeners_[i], now);
    // Idle connections are ended before the sweep, so a firmware connection still reports its end
    // to the firmware side.
    for (Connection& c : connections_)
        if (now - c.last_activity > kIdleLimit) end(c);
    connections_.erase(
        std::remove_if(connections_.begin(), connections_.end(), [](const Connection& c) { return c.done; }),
        connections_.end());
    // Runs last, after the poll results are used, because reopening listeners changes listeners_
    // and so the indices that poll_first_ and poll_listeners_ described.
    if (!new_addresses.empty()) sync_listeners();
}

void TcpSide::accept_on(Listener& listener, Clock::time_point now) {
    // Each accepted socket is non-blocking. The loop stops at the first failed accept4, normally
    // when the backlog is empty.
    for (int n = 0; n < kAcceptsPerWake; ++n) {
        Fd fd(::accept4(listener.fd.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (fd.get() < 0) return;
        // Accepting is the whole answer to a probe; a firmware port also serves its protocol.
        if (listener.probe && !listener.firmware) continue;
        if (server_.down(listener.device, now) || connections_.size() >= kMaxConnections) {
            reset_close(fd);
            continue;
        }
        const int one = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (listener.firmware) {
            // A firmware connection gets no greeting and waits for the peer to speak first.
            Connection c{std::move(fd), listener.device, {}, {}, false, false, now, false, {}};
            c.firmware = true;
            c.fw.protocol = listener.protocol;
            connections_.push_back(std::move(c));
            continue;
        }
        Connection c{std::move(fd), listener.device, {}, {}, false, false, now, false, {}};
        const SimDevice& d = server_.device(listener.device);
        // The greeting is due at once. With the close_after_greeting fault, the connection ends as
        // soon as the greeting is fully sent.
        c.queue.push_back(Outgoing{now, greeting_of(d), d.config_faults.close_after_greeting});
        connections_.push_back(std::move(c));
        flush(connections_.back(), now);
    }
}

void TcpSide::serve(Connection& c, Clock::time_point now, std::vector<Ipv4>& new_addresses) {
    if (c.done) return;
    std::uint8_t buffer[4096];
    const ssize_t got = ::recv(c.fd.get(), buffer, sizeof buffer, 0);
    // A return of 0 means the peer closed. Other errors end the connection, while would-block and
    // interruption are just ignored.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        end(c);
        return;
    }
    if (got < 0) return;
    c.last_activity = now;
    if (c.firmware) {
        serve_firmware(c, buffer, static_cast<std::size_t>(got), now);
        return;
    }
    const SimDevice& d = server_.device(c.device);
    // A silent or down device still reads its bytes, so the socket drains, but gives no answer.
    // last_activity was already updated, so such a connection does not time out while the peer
    // keeps sending.
    if (d.config_faults.no_answer || server_.down(c.device, now)) return;
    ConfigOutcome outcome = server_.config_bytes(c.device, c.state, buffer, static_cast<std::size_t>(got));
    // On overflow the connection is marked done without a reply, and the sweep in handle removes
    // it.
    if (outcome.overflow) {
        c.done = true;
        return;
    }
    // Every current address of the device is reported, which makes handle call sync_listeners so
    // the device also answers on its new address.
    if (outcome.network_applied)
        for (Ipv4 ip : server_.device(c.device).addresses())
            new_addresses.push_back(ip);
    if (!outcome.reply.empty()) queue_reply(c, std::move(outcome.reply), outcome.record_ends, now);
}

void TcpSide::end(Connection& c) {
    // The done check makes firmware_closed run at most once per connection, however many paths end
    // it.
    if (c.firmware && !c.done) server_.firmware_closed(c.device, c.fw);
    c.done = true;
}

void TcpSide::serve_firmware(Connection& c, const std::uint8_t* data, std::size_t length, Clock::time_point now) {
    if (server_.down(c.device, now)) return;
    FirmwareOutcome out = server_.firmware_bytes(c.device, c.fw, data, length);
    // A reset request ends the connection and closes it with a zero linger, so the peer sees a
    // reset instead of an orderly close.
    if (out.reset) {
        end(c);
        reset_close(c.fd);
        return;
    }
    // All replies from one batch of bytes share a single due time, delayed by the device's
    // ack_delay_ms. Only the last one carries the close request.
    const int delay = server_.device(c.device).firmware.faults.ack_delay_ms;
    const auto due = now + std::chrono::milliseconds(delay);
    for (std::size_t i = 0; i < out.replies.size(); ++i)
        c.queue.push_back(Outgoing{due, std::move(out.replies[i]), out.close && i + 1 == out.replies.size()});
    // A close with nothing left to send ends the connection at once.
    if (out.close && out.replies.empty()) {
        end(c);
        return;
    }
    flush(c, now);
}

void TcpSide::queue_reply(Connection& c, std::vector<std::uint8_t> reply,
                          const std::vector<std::size_t>& record_ends, Clock::time_point now) {
    const SimConfigFaults& f = server_.device(c.device).config_faults;
    const auto due = now + std::chrono::milliseconds(f.reply_delay_ms);
    // Fault order: drop_mid_exchange applies only to the connection's first reply, then
    // record_segments, then split_replies, else one piece. Example: a first reply of 41 bytes
    // sends its first 20 bytes, then the connection ends.
    if (f.drop_mid_exchange && !c.replied) {
        reply.resize(reply.size() / 2);
        c.queue.push_back(Outgoing{due, std::move(reply), true});
    } else if (f.record_segments) {
        // One record per send, the next one only after a gap: with TCP_NODELAY on the connection
        // each leaves in a segment of its own. The gaps follow the last queued piece, so that the
        // records of a request that came in pieces stay in order and apart.
        auto at = c.queue.empty() ? due : std::max(due, c.queue.back().due + kRecordGap);
        // Example: reply of 30 bytes, record_ends {10, 25}, empty queue, due T. The pieces are
        // [0,10) at T, [10,25) at T+100 ms and [25,30) at T+200 ms. Ends not past the last one or
        // beyond the reply are skipped.
        std::size_t from = 0;
        for (std::size_t end : record_ends) {
            if (end <= from || end > reply.size()) continue;
            c.queue.push_back(Outgoing{at, std::vector<std::uint8_t>(reply.begin() + static_cast<long>(from),
                                                                     reply.begin() + static_cast<long>(end)),
                                       false});
            from = end;
            at += kRecordGap;
        }
        if (from < reply.size())
            c.queue.push_back(Outgoing{at, std::vector<std::uint8_t>(reply.begin() + static_cast<long>(from),
                                                                     reply.end()),
                                       false});
    } else if (f.split_replies) {
        auto at = due;
        for (auto& piece : split_inside_records(reply)) {
            c.queue.push_back(Outgoing{at, std::move(piece), false});
            at += kSplitGap;
        }
    } else {
        c.queue.push_back(Outgoing{due, std::move(reply), false});
    }
    // replied is set after every reply, so drop_mid_exchange cuts only the first one.
    c.replied = true;
    flush(c, now);
}

void TcpSide::flush(Connection& c, Clock::time_point now) {
    // Pieces go in order, and a later piece never leaves before an earlier one, even if it is due
    // sooner.
    while (!c.done && !c.queue.empty() && c.queue.front().due <= now) {
        Outgoing& head = c.queue.front();
        // An empty piece sends nothing and only marks a time, so its close_after takes effect when
        // it falls due.
        if (!head.bytes.empty()) {
            const ssize_t n =
                ::send(c.fd.get(), head.bytes.data(), head.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
                end(c);
                return;
            }
            head.bytes.erase(head.bytes.begin(), head.bytes.begin() + n);
            // A partial send keeps the rest at the head. add_poll_fds then asks for POLLOUT,
            // because the head is due.
            if (!head.bytes.empty()) return; // the rest when the socket has room
        }
        // Copied before pop_front, which invalidates `head`.
        const bool close_after = head.close_after;
        c.queue.pop_front();
        if (close_after) {
            end(c);
            return;
        }
    }
}

// Completes the timed sends that came due while no socket event arrived, and drops the connections
// this ended.
void TcpSide::send_due(Clock::time_point now) {
    for (Connection& c : connections_)
        flush(c, now);
    connections_.erase(
        std::remove_if(connections_.begin(), connections_.end(), [](const Connection& c) { return c.done; }),
        connections_.end());
}

int TcpSide::next_due_ms(Clock::time_point now) const {
    int best = -1;
    for (const Connection& c : connections_) {
        // Heads already due wait for room in the socket: the poll's POLLOUT wakes for those.
        if (c.queue.empty() || c.queue.front().due <= now) continue;
        // Rounded up: a wait cut short of the due time would only spin.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(c.queue.front().due - now).count();
        // Capped at 1000 ms. Example: a head due in 2.3 ms gives ceil 3 ms, and one due in 5 s
        // gives 1000.
        const int ms = left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
        if (best < 0 || ms < best) best = ms;
    }
    return best;
}

// Leaves bound_ empty, so the next sync_listeners reopens every device, unless the server has no
// devices.
void TcpSide::close_all() {
    connections_.clear();
    listeners_.clear();
    bound_.clear();
}

} // namespace nw::sim
