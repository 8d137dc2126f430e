#include "discovery/udp_endpoint.h"

#include "discovery/management_packet.h"
#include "platform/log.h"

#include <cerrno>
#include <vector>

namespace nw {

UdpEndpoint::UdpEndpoint(std::uint32_t owner, std::uint16_t port) : owner_(owner), port_(port) {}

UdpEndpoint::~UdpEndpoint() { shutdown(); }

void UdpEndpoint::set_bind_address(std::string_view text) { bind_ip_ = parse_ipv4(text).value_or(0); }

std::shared_ptr<UdpSocket> UdpEndpoint::socket() const {
    std::lock_guard lock(mutex_);
    return socket_;
}

bool UdpEndpoint::is_open() const { return socket() != nullptr; }

std::uint16_t UdpEndpoint::local_port() const {
    auto sock = socket();
    return sock ? sock->local_port() : 0;
}

int UdpEndpoint::open(int allow_broadcast) {
    std::lock_guard lock(mutex_);
    if (socket_) return 1;
    auto sock = UdpSocket::create();
    if (!sock) {
        log_line(LogCategory::discovery, "Socket Failed");
        return 0;
    }
    if (const int err = sock->bind(bind_ip_.load(), port_); err != 0) {
        log_line(LogCategory::discovery, "Bind Failed: %d", err);
        // A stale adapter address must not keep discovery off: the next open binds to all.
        bind_ip_ = 0;
        return 0;
    }
    if (allow_broadcast) {
        if (const int err = sock->set_broadcast(true); err != 0) {
            log_line(LogCategory::discovery, "Setsockopt Failed: %d", err);
            return 0;
        }
    }
    const int granted = sock->set_receive_buffer(kReceiveBufferBytes);
    if (granted < 0) {
        log_line(LogCategory::discovery, "Setsockopt Failed: %d", errno);
        return 0;
    }
    receive_buffer_ = granted;
    socket_ = std::move(sock);
    log_line(LogCategory::discovery, "endpoint open on %s:%u, receive buffer %d bytes",
             format_ipv4(bind_ip_.load()).c_str(), port_, granted);
    return 1;
}

int UdpEndpoint::send_to(const std::uint8_t* data, std::size_t length, Ipv4 ip, std::uint16_t port) {
    auto sock = socket();
    if (!sock) return 0;
    if (is_multicast(ip)) join_group(); // sending works without membership; replies may need it
    if (log_enabled(LogCategory::discovery)) {
        // Never a password in the log.
        std::vector<std::uint8_t> shown(data, data + length);
        mask_credentials(shown.data(), shown.size());
        log_hex(LogCategory::discovery, ("send to " + format_ipv4(ip)).c_str(), shown.data(), shown.size());
    }
    const long sent = sock->send_to(data, length, ip, port);
    if (sent < 0) {
        const int error = errno;
        log_line(LogCategory::discovery, "Invalid broadcast address");
        log_line(LogCategory::discovery, "  sending to %s: errno %d", format_ipv4(ip).c_str(), error);
        close();
        return 0;
    }
    if (static_cast<std::size_t>(sent) != length) {
        log_line(LogCategory::discovery, "Send Length NOT Match!");
        close();
        return 0;
    }
    return 1;
}

WaitResult UdpEndpoint::wait_readable(int wake_fd, int timeout_ms) const {
    auto sock = socket();
    if (!sock) return WaitResult::closed;
    return sock->wait_readable(wake_fd, timeout_ms);
}

int UdpEndpoint::receive(std::uint8_t* buffer, std::size_t size, Ipv4& source_ip, std::uint16_t& source_port,
                         bool* soft) {
    if (soft) *soft = false;
    auto sock = socket();
    if (!sock) return 0;
    bool truncated = false;
    const long got = sock->receive_from(buffer, size, source_ip, source_port, truncated);
    if (got < 0) {
        if (soft) *soft = errno == EAGAIN || errno == EWOULDBLOCK;
        return 1;
    }
    if (got < 2) {
        // An empty datagram is a datagram like any other, not the end of the socket (a datagram
        // socket has none): it must not hold up the next one.
        ++short_datagrams_;
        if (soft) *soft = true;
        return 1;
    }
    if (truncated) {
        // Passing on the first `size` bytes would hand the parser a datagram that is not what the
        // device sent.
        log_line(LogCategory::discovery, "datagram from %s longer than %zu bytes dropped",
                 format_ipv4(source_ip).c_str(), size);
        if (soft) *soft = true;
        return 1;
    }
    return static_cast<int>(got);
}

int UdpEndpoint::join_group() {
    if (joined_.load()) return 1;
    auto sock = socket();
    if (!sock || sock->join_multicast(multicast_group()) != 0) return 0;
    joined_ = 1;
    return 1;
}

int UdpEndpoint::leave_group() {
    auto sock = socket();
    if (!sock || sock->leave_multicast(multicast_group()) != 0) return 0;
    joined_ = 0;
    return 1;
}

int UdpEndpoint::close() {
    std::shared_ptr<UdpSocket> old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(socket_);
    }
    if (old) old->shutdown(); // wakes a receive worker waiting on it; the descriptor closes with the last owner
    // The membership went with the socket: a reopened socket joins again on its next multicast send.
    joined_ = 0;
    return 1;
}

void UdpEndpoint::shutdown() {
    leave_group();
    close();
}

} // namespace nw
