/*
 * Bridges one pseudo-terminal master to one TCP connection, which is either dialled out (the
 * connect role) or accepted on a listener. The Poller delivers readiness through on_event, and the
 * caller drives the deadlines through on_timer and next_due. Each direction has a single chunk
 * buffer with an offset and a length: out_ carries application bytes to the device and in_ carries
 * device bytes to the application. A buffer is refilled only after it has been fully written, so a
 * slow side stops reads on the other side instead of queuing data. reconfigure, set_apps, on_event
 * and on_timer each end in update_interest, which derives both epoll masks from this state.
 */
#include "port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace nw::vcomd {

namespace {

// A pseudo-terminal takes about 8 KiB at a time: bigger reads from TCP only wait longer in between.
constexpr std::size_t kChunk = 8 * 1024;
// Reads per event and direction, so one busy port cannot starve the others.
constexpr int kReadsPerEvent = 16;
// A connection reset while the application is behind: what the socket still holds is kept, up
// to this much.
constexpr std::size_t kMaxHeldOnReset = 4 << 20;

// Makes a dead peer visible. Keepalive probes start after 10 s of idle, repeat every 5 s, and
// after 3 failures (about 25 s) the connection is reset; TCP_USER_TIMEOUT gives up after 30 s of
// unacknowledged data. NODELAY sends small serial writes at once. Failures of setsockopt are
// ignored.
void tune_tcp(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    const int idle = 10, interval = 5, count = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    const unsigned user_timeout_ms = 30000;
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout_ms, sizeof user_timeout_ms);
}

// Formats an address and port as "a.b.c.d:port" for notes, peer_ and the status line.
std::string address_text(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

// EINTR is grouped with EAGAIN. The caller returns and waits for the next event instead of
// retrying in place.
bool would_block(int e) {
    return e == EAGAIN || e == EWOULDBLOCK || e == EINTR;
}

} // namespace

// The master is registered with no events, and update_interest sets them at the end. The listener
// opens right away if it is enabled, but dialling waits for the first application open in
// set_apps.
Port::Port(int com, VcomPortConfig config, std::unique_ptr<Pty> pty, Poller& poller,
           const PortTimings& timings, bool verbose)
    : com_(com), config_(std::move(config)), pty_(std::move(pty)), poller_(poller), timings_(timings),
      verbose_(verbose), out_(kChunk), in_(kChunk), backoff_(timings.first_backoff) {
    master_token_ = poller_.add(pty_->master(), 0, com_, FdKind::master);
    if (config_.listen_enabled) open_listener(Clock::now());
    update_interest();
}

// Each descriptor is removed from the poller while it is still open. The TCP socket goes first,
// through close_tcp.
Port::~Port() {
    close_tcp();
    if (listener_.valid()) poller_.remove(listener_token_, listener_.get());
    poller_.remove(master_token_, pty_->master());
}

// Dialling needs all three: the flag, a non-empty host and a nonzero port. connect_enabled on its
// own never starts a connection.
bool Port::connect_role() const {
    return config_.connect_enabled && !config_.remote_host.empty() && config_.remote_port != 0;
}

void Port::note(const std::string& text) const {
    if (verbose_) std::fprintf(stderr, "nodeweave-vcomd: COM%d: %s\n", com_, text.c_str());
}

// A change that leaves the endpoint alone keeps the live link; turning restore_connection off then
// only cancels a pending reconnect. Any endpoint change tears down the listener and the
// connection, counts unsent application bytes as dropped, resets the backoff, and starts over. It
// dials again only if an application holds the port open.
void Port::reconfigure(const VcomPortConfig& config, Clock::time_point now) {
    const VcomPortConfig old = config_;
    config_ = config;
    const bool endpoint_changed =
        old.connect_enabled != config.connect_enabled || old.remote_host != config.remote_host ||
        old.remote_port != config.remote_port || old.listen_enabled != config.listen_enabled ||
        old.listen_port != config.listen_port;
    if (!endpoint_changed) {
        if (!config_.restore_connection) reconnect_at_ = Clock::time_point::max();
        return;
    }
    note("settings changed: " + format_vcom_config(config_));
    if (listener_.valid()) poller_.remove(listener_token_, listener_.get());
    listener_.reset();
    listen_retry_at_ = Clock::time_point::max();
    counters_.dropped_to_device += out_len_ - out_at_;
    out_at_ = out_len_ = 0;
    close_tcp();
    reconnect_at_ = Clock::time_point::max();
    backoff_ = timings_.first_backoff;
    if (config_.listen_enabled) open_listener(now);
    if (connect_role() && apps_ > 0) start_connect(now);
    update_interest();
}

// Acts only on the edges from 0 to some and from some to 0. A change between two positive counts
// only updates apps_ and the interest masks.
void Port::set_apps(int apps, Clock::time_point now) {
    const int old = apps_;
    apps_ = std::max(0, apps);
    if (old == 0 && apps_ > 0) {
        note("opened by an application");
        pty_->first_open();
        if (connect_role()) {
            // When the port is reopened while lingering, the still-open connection is kept instead
            // of being dialled again.
            if (link_ == Link::lingering) {
                link_ = Link::up;
                linger_deadline_ = Clock::time_point::max();
            } else if (link_ == Link::none) {
                // A fresh open starts from the shortest backoff, however high earlier failures had
                // raised it.
                backoff_ = timings_.first_backoff;
                start_connect(now);
            }
        }
    } else if (old > 0 && apps_ == 0) {
        note("closed by the last application");
        pty_->last_close();
        // With no reader left, device bytes still waiting for the application are counted as
        // dropped. The buffer goes back to one chunk, since drain_reset_connection may have grown
        // it.
        counters_.dropped_from_device += in_len_ - in_at_;
        in_at_ = in_len_ = 0;
        in_.resize(kChunk);
        reconnect_at_ = Clock::time_point::max();
        // A dial still in progress is abandoned. Accepted connections are not touched by any
        // branch here, so they stay up across the last close.
        if (link_ == Link::connecting && !accepted_) {
            close_tcp();
            link_ = Link::none;
        } else if (link_ == Link::up && !accepted_ && connect_role()) {
            // The application's last bytes still go out; then the device's slot is freed.
            link_ = Link::lingering;
            linger_deadline_ = now + timings_.linger_after_close;
            // Reads what is left on the master now. If the master is already empty and nothing is
            // unsent, the link closes at once; otherwise check_linger_done or the linger deadline
            // ends it later.
            from_application(now);
            check_linger_done(now);
        }
    }
    update_interest();
}

void Port::on_open_change(int delta, Clock::time_point now) {
    int apps = apps_ + delta;
    // A close that leaves none is checked against /proc: a descriptor inherited over fork closes
    // twice but opened once.
    if (apps <= 0) {
        // For example, apps_ of 1 and a delta of -2 give -1, and the /proc count decides. A failed
        // (negative) count is taken as zero.
        const int counted = pty_->count_openers();
        apps = counted > 0 ? counted : 0;
    }
    set_apps(apps, now);
}

// Unlike on_open_change, a failed (negative) count leaves apps_ unchanged instead of meaning zero.
void Port::recount(Clock::time_point now) {
    const int counted = pty_->count_openers();
    if (counted >= 0) set_apps(counted, now);
}

void Port::start_connect(Clock::time_point now) {
    // Any earlier socket is closed first, along with its deadlines.
    close_tcp();
    accepted_ = false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(config_.remote_port);
    // Only numeric IPv4 hosts are accepted. A bad host is not retried (retry is false), because it
    // cannot succeed until the settings change.
    if (::inet_pton(AF_INET, config_.remote_host.c_str(), &a.sin_addr) != 1) {
        link_lost("remote_host is not an IPv4 address", now, false);
        return;
    }
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        link_lost(std::string("socket: ") + std::strerror(errno), now, true);
        return;
    }
    tune_tcp(fd.get());
    peer_ = address_text(a);
    const int rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a);
    // The socket is nonblocking, so connect normally reports EINPROGRESS. The result then arrives
    // as EPOLLOUT in on_event, and connect_deadline_ limits the wait in on_timer.
    if (rc != 0 && errno != EINPROGRESS) {
        link_lost("connect to " + peer_ + ": " + std::strerror(errno), now, true);
        return;
    }
    tcp_ = std::move(fd);
    tcp_events_ = EPOLLOUT;
    tcp_token_ = poller_.add(tcp_.get(), tcp_events_, com_, FdKind::tcp);
    link_ = Link::connecting;
    connect_deadline_ = now + timings_.connect_timeout;
    note("connecting to " + peer_);
    // An immediate success skips the wait for EPOLLOUT; tcp_events_ is still EPOLLOUT until
    // update_interest changes it.
    if (rc == 0) connected(now);
}

// Success resets the backoff, so the next failure waits only first_backoff again.
void Port::connected(Clock::time_point now) {
    (void)now;
    link_ = Link::up;
    connect_deadline_ = Clock::time_point::max();
    backoff_ = timings_.first_backoff;
    ++counters_.connections;
    note("connected to " + peer_);
}

// Clears the two deadlines tied to the socket but leaves link_ as it is; every caller sets the
// link state itself.
void Port::close_tcp() {
    if (tcp_.valid()) poller_.remove(tcp_token_, tcp_.get());
    tcp_.reset();
    tcp_token_ = 0;
    tcp_events_ = 0;
    connect_deadline_ = Clock::time_point::max();
    linger_deadline_ = Clock::time_point::max();
}

// Unsent application bytes are lost along with the connection. A reconnect is scheduled only for
// retryable failures, in the connect role, while an application is open and restore_connection is
// set. The delay doubles each time up to max_backoff: with a first_backoff of 1 s the waits are 1
// s, 2 s, 4 s and so on.
void Port::link_lost(const std::string& why, Clock::time_point now, bool retry) {
    note(why);
    last_error_ = why;
    counters_.dropped_to_device += out_len_ - out_at_;
    out_at_ = out_len_ = 0;
    close_tcp();
    link_ = Link::none;
    const bool was_accepted = accepted_;
    accepted_ = false;
    // The address of an accepted peer stays visible in the status; a dialled one is cleared, and
    // start_connect sets it again on the next attempt.
    if (!was_accepted) peer_.clear();
    if (retry && connect_role() && apps_ > 0 && config_.restore_connection) {
        reconnect_at_ = now + backoff_;
        backoff_ = std::min(backoff_ * 2, timings_.max_backoff);
    }
    update_interest();
}

// Listens on every IPv4 address, with SO_REUSEADDR so it can rebind a port whose old connections
// are still in TIME_WAIT. Any failed step records errno as last_error_ and schedules another try
// after listen_retry, which on_timer carries out.
void Port::open_listener(Clock::time_point now) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int one = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(config_.listen_port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!fd.valid() || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd.get(), 4) != 0) {
        last_error_ = "listen on port " + std::to_string(config_.listen_port) + ": " + std::strerror(errno);
        note(last_error_);
        listen_retry_at_ = now + timings_.listen_retry;
        return;
    }
    listener_ = std::move(fd);
    listener_token_ = poller_.add(listener_.get(), EPOLLIN, com_, FdKind::listener);
    note("listening on port " + std::to_string(config_.listen_port));
}

void Port::accept_connections(Clock::time_point now) {
    // Accepts at most 8 connections per event and stops at the first failure, such as EAGAIN once
    // the queue is empty. Each accepted socket replaces the one before it through adopt, so only
    // the last one stays.
    for (int n = 0; n < 8 && listener_.valid(); ++n) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        UniqueFd fd(::accept4(listener_.get(), reinterpret_cast<sockaddr*>(&from), &length,
                              SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.valid()) return;
        adopt(std::move(fd), address_text(from), now);
    }
}

// An accepted connection is up at once and starts with no events until update_interest sets them.
// accepted_ keeps it alive when the last application closes the port.
void Port::adopt(UniqueFd fd, const std::string& peer, Clock::time_point now) {
    // The newest connection wins: a device that restarted must not find its port taken by the
    // half-open connection it left behind.
    if (tcp_.valid()) link_lost("replaced by a connection from " + peer, now, false);
    tune_tcp(fd.get());
    tcp_ = std::move(fd);
    tcp_events_ = 0;
    tcp_token_ = poller_.add(tcp_.get(), 0, com_, FdKind::tcp);
    accepted_ = true;
    peer_ = peer;
    link_ = Link::up;
    ++counters_.connections;
    note("accepted a connection from " + peer);
}

// Reads a new chunk only after the previous one has fully left. While connecting, or while out_
// still holds bytes, it stops, and update_interest drops EPOLLIN, so the pseudo-terminal's own
// buffer holds the application back. Without a link, bytes are still read and counted as dropped,
// so a writer does not block on a port with no device. At most kReadsPerEvent chunks move per
// call.
void Port::from_application(Clock::time_point now) {
    for (int n = 0; n < kReadsPerEvent; ++n) {
        if (link_ == Link::connecting) return;
        const bool linked = link_ == Link::up || link_ == Link::lingering;
        if (linked && out_at_ < out_len_) return;
        const ssize_t got = ::read(pty_->master(), out_.data(), out_.size());
        if (got <= 0) {
            // master_empty_ is true only when the read found no data waiting (EAGAIN);
            // check_linger_done needs that before it closes a lingering link.
            master_empty_ = got < 0 && would_block(errno);
            return;
        }
        master_empty_ = false;
        if (!linked) {
            counters_.dropped_to_device += static_cast<std::uint64_t>(got);
            continue;
        }
        out_at_ = 0;
        out_len_ = static_cast<std::size_t>(got);
        to_device(now);
        // Stops if the send lost the link, which leaves further input for a later event.
        if (!tcp_.valid()) return;
    }
}

// Sends from out_at_ until the chunk is gone. A partial send leaves out_at_ inside the chunk and
// returns, and update_interest then asks for EPOLLOUT. MSG_NOSIGNAL turns a broken connection into
// an EPIPE error, which is handled as a lost link, instead of a SIGPIPE.
void Port::to_device(Clock::time_point now) {
    while (out_at_ < out_len_) {
        const ssize_t sent =
            ::send(tcp_.get(), out_.data() + out_at_, out_len_ - out_at_, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            out_at_ += static_cast<std::size_t>(sent);
            counters_.to_device += static_cast<std::uint64_t>(sent);
            continue;
        }
        if (sent < 0 && would_block(errno)) return;
        link_lost(std::string("send: ") + std::strerror(errno), now, true);
        return;
    }
    out_at_ = out_len_ = 0;
}

// Works like from_application in the other direction. A new chunk is received only after the last
// one has been written to the master, so a slow application fills the socket and TCP flow control
// slows the device. With no application open, bytes are read and counted as dropped. A return of 0
// means the peer closed the connection.
void Port::from_device(Clock::time_point now) {
    for (int n = 0; n < kReadsPerEvent; ++n) {
        if (apps_ > 0 && in_at_ < in_len_) return;
        const ssize_t got = ::recv(tcp_.get(), in_.data(), kChunk, 0);
        if (got == 0) {
            link_lost("connection closed by " + (peer_.empty() ? std::string("the device") : peer_), now,
                      true);
            return;
        }
        if (got < 0) {
            if (would_block(errno)) return;
            link_lost(std::string("receive: ") + std::strerror(errno), now, true);
            return;
        }
        if (apps_ == 0) {
            counters_.dropped_from_device += static_cast<std::uint64_t>(got);
            continue;
        }
        in_at_ = 0;
        in_len_ = static_cast<std::size_t>(got);
        to_application();
    }
}

void Port::drain_reset_connection(Clock::time_point now) {
    // The connection is gone (reset or hung up) while the application is still behind: what the
    // socket holds is kept for the application, then the link is given up.
    if (in_at_ > 0) {
        // Moves the unwritten part to the front: in_at_ 3000 of in_len_ 8192 leaves 5192 bytes,
        // which the following reads extend.
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(in_at_));
        in_len_ -= in_at_;
        in_at_ = 0;
    }
    in_.resize(in_len_);
    std::uint8_t buffer[16384];
    // Reads in 16 KiB steps until the socket is empty or about kMaxHeldOnReset (4 MiB) is held.
    while (in_.size() < kMaxHeldOnReset) {
        const ssize_t got = ::recv(tcp_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0) break;
        in_.insert(in_.end(), buffer, buffer + got);
    }
    in_len_ = in_.size();
    // in_len_ keeps the real count. Padding to kChunk keeps from_device's recv of kChunk bytes
    // within the buffer.
    if (in_.size() < kChunk) in_.resize(kChunk);
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(tcp_.get(), SOL_SOCKET, SO_ERROR, &error, &length);
    link_lost(error != 0 ? std::string("connection lost: ") + std::strerror(error)
                         : "connection closed by " + peer_,
              now, true);
}

// Writes the pending device bytes to the master and keeps them on EAGAIN for the next EPOLLOUT.
// Any other failure counts the rest as dropped instead of retrying. When the buffer is empty, one
// that drain_reset_connection grew is cut back to one chunk and its memory is released.
void Port::to_application() {
    while (in_at_ < in_len_) {
        const ssize_t put = ::write(pty_->master(), in_.data() + in_at_, in_len_ - in_at_);
        if (put > 0) {
            in_at_ += static_cast<std::size_t>(put);
            counters_.from_device += static_cast<std::uint64_t>(put);
            continue;
        }
        if (put < 0 && would_block(errno)) return;
        counters_.dropped_from_device += in_len_ - in_at_;
        break;
    }
    in_at_ = in_len_ = 0;
    if (in_.size() != kChunk) {
        in_.resize(kChunk);
        in_.shrink_to_fit();
    }
}

void Port::check_linger_done(Clock::time_point now) {
    (void)now;
    // A lingering link ends early only when nothing is left to send and the last read of the
    // master found it empty. Otherwise the linger deadline in on_timer ends it and drops whatever
    // is still unsent.
    if (link_ != Link::lingering || out_at_ < out_len_ || !master_empty_) return;
    note("let go of " + peer_ + " after the last close");
    close_tcp();
    link_ = Link::none;
    peer_.clear();
}

// Tokens are compared first, so events still queued for a descriptor that has since been replaced
// are ignored.
void Port::on_event(FdKind kind, std::uint64_t token, std::uint32_t events, Clock::time_point now) {
    switch (kind) {
    case FdKind::master:
        if (token != master_token_) return;
        if (events & EPOLLIN) from_application(now);
        if (events & EPOLLOUT) to_application();
        check_linger_done(now);
        break;
    case FdKind::tcp:
        if (token != tcp_token_ || !tcp_.valid()) return;
        if (link_ == Link::connecting) {
            // A pending connect is judged only when the socket reports writable or failed;
            // SO_ERROR then holds the outcome.
            if (!(events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) return;
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(tcp_.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            if (error != 0) {
                link_lost("connect to " + peer_ + ": " + std::strerror(error), now, true);
                return;
            }
            connected(now);
            from_application(now); // what the application wrote while the connection was made
            break;
        }
        // On an error or hang-up while device bytes still wait for the application, the rest of
        // the socket data is saved here. from_device would not read while in_ is full, and so the
        // data would be lost.
        if ((events & (EPOLLERR | EPOLLHUP)) && apps_ > 0 && in_at_ < in_len_) {
            drain_reset_connection(now);
            break;
        }
        // EPOLLERR and EPOLLHUP also go to from_device, where recv reports the close or the error
        // and ends the link.
        if (events & (EPOLLIN | EPOLLERR | EPOLLHUP)) from_device(now);
        if (tcp_.valid() && (events & EPOLLOUT)) {
            to_device(now);
            // Once the last chunk is sent, reading the master resumes at once instead of waiting
            // for another EPOLLIN.
            if (tcp_.valid() && out_at_ >= out_len_) from_application(now);
        }
        check_linger_done(now);
        break;
    case FdKind::listener:
        if (token != listener_token_) return;
        accept_connections(now);
        break;
    }
    update_interest();
}

// Handles each deadline that has passed; handling it or closing the socket resets it to max so it
// does not fire again. A due reconnect dials only if the port is still in the connect role, an
// application is open and there is no link. A linger that runs out drops unsent bytes, and a
// listen retry runs only if listening is still enabled and not yet working.
void Port::on_timer(Clock::time_point now) {
    if (now >= connect_deadline_ && link_ == Link::connecting)
        link_lost("connect to " + peer_ + ": no answer", now, true);
    if (now >= reconnect_at_) {
        reconnect_at_ = Clock::time_point::max();
        if (connect_role() && apps_ > 0 && link_ == Link::none) start_connect(now);
    }
    if (now >= linger_deadline_ && link_ == Link::lingering) {
        counters_.dropped_to_device += out_len_ - out_at_;
        out_at_ = out_len_ = 0;
        close_tcp();
        link_ = Link::none;
        peer_.clear();
    }
    if (now >= listen_retry_at_) {
        listen_retry_at_ = Clock::time_point::max();
        if (config_.listen_enabled && !listener_.valid()) open_listener(now);
    }
    update_interest();
}

Clock::time_point Port::next_due() const {
    // Returns the earliest pending deadline; max() means nothing is pending.
    return std::min({reconnect_at_, connect_deadline_, linger_deadline_, listen_retry_at_});
}

// The master is read when the port is not connecting and no earlier chunk still waits for the
// device (without a link, reads are drained and dropped), and it is written while device bytes
// wait. The socket is read while the application can take more or no application is open, and
// written while application bytes wait; a connecting socket only waits for EPOLLOUT.
// poller_.modify is called only when a mask actually changes.
void Port::update_interest() {
    std::uint32_t master = 0;
    const bool linked = link_ == Link::up || link_ == Link::lingering;
    if (link_ != Link::connecting && !(linked && out_at_ < out_len_)) master |= EPOLLIN;
    if (in_at_ < in_len_) master |= EPOLLOUT;
    if (master != master_events_) {
        poller_.modify(master_token_, pty_->master(), master);
        master_events_ = master;
    }
    if (!tcp_.valid()) return;
    std::uint32_t tcp = 0;
    if (link_ == Link::connecting) {
        tcp = EPOLLOUT;
    } else {
        if (apps_ == 0 || in_at_ >= in_len_) tcp |= EPOLLIN;
        if (out_at_ < out_len_) tcp |= EPOLLOUT;
    }
    if (tcp != tcp_events_) {
        poller_.modify(tcp_token_, tcp_.get(), tcp);
        tcp_events_ = tcp;
    }
}

// Builds one line of space-separated key=value pairs; the free-text fields (paths, peer, error) go
// through encode_value.
std::string Port::status_text() const {
    std::string role = config_.connect_enabled && config_.listen_enabled ? "both"
                       : config_.connect_enabled                         ? "connect"
                       : config_.listen_enabled                          ? "listen"
                                                                         : "none";
    std::string link;
    switch (link_) {
    case Link::connecting:
        link = "connecting";
        break;
    case Link::up:
        link = "up";
        break;
    case Link::lingering:
        link = "closing";
        break;
    case Link::none:
        // With no link, the first match wins: listening, then retrying, then idle (the connect
        // role waiting for an application), else down.
        link = listener_.valid()                           ? "listening"
               : reconnect_at_ != Clock::time_point::max() ? "retrying"
               : connect_role() && apps_ == 0              ? "idle"
                                                           : "down";
        break;
    }
    std::string out = "name=" + vcom_port_name(com_);
    out += " path=" + encode_value(pty_->link_path().string());
    out += " pts=" + encode_value(pty_->pts_path());
    out += " role=" + role + " link=" + link;
    out += " apps=" + std::to_string(apps_);
    out += " peer=" + encode_value(peer_);
    out += " to_device=" + std::to_string(counters_.to_device);
    out += " from_device=" + std::to_string(counters_.from_device);
    out += " dropped_to_device=" + std::to_string(counters_.dropped_to_device);
    out += " dropped_from_device=" + std::to_string(counters_.dropped_from_device);
    out += " connections=" + std::to_string(counters_.connections);
    out += " error=" + encode_value(last_error_);
    const std::string line = pty_->line_settings();
    if (!line.empty()) out += " " + line;
    return out;
}

} // namespace nw::vcomd
