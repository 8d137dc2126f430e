/*
 * Wraps an IPv4 datagram descriptor that only create() builds, so each socket lives in a
 * shared_ptr and closes with its last owner. A receiving thread loops on wait_readable, passing a
 * WakeSignal's eventfd, and then calls receive_from. Another thread ends that loop either with
 * signal(), which makes the wait return woken, or with shutdown(), which makes it return readable
 * and the non-waiting receive that follows fail. After a wake, drain() resets the eventfd.
 */
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nw {

std::shared_ptr<UdpSocket> UdpSocket::create() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // Built with new because the constructor is private.
    return std::shared_ptr<UdpSocket>(new UdpSocket(fd));
}

UdpSocket::~UdpSocket() {
    if (fd_ >= 0) ::close(fd_);
}

int UdpSocket::bind(std::uint32_t ip, std::uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = ip;
    addr.sin_port = htons(port);
    return ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
}

std::uint16_t UdpSocket::local_port() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

int UdpSocket::set_broadcast(bool on) {
    const int value = on ? 1 : 0;
    return ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0 ? 0 : errno;
}

int UdpSocket::set_receive_buffer(int bytes) {
    // SO_RCVBUFFORCE passes net.core.rmem_max for a privileged process; the plain option is capped.
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0 &&
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0)
        return -1;
    // The size is read back rather than taken as asked: Linux doubles a request under the cap, so
    // 65536 usually reads back as 131072.
    int actual = 0;
    socklen_t len = sizeof actual;
    if (::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &actual, &len) != 0) return -1;
    return actual;
}

int UdpSocket::join_multicast(std::uint32_t group) {
    ip_mreq request{};
    request.imr_multiaddr.s_addr = group;
    // INADDR_ANY leaves the choice of interface for the group to the kernel.
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0 ? 0 : errno;
}

int UdpSocket::leave_multicast(std::uint32_t group) {
    ip_mreq request{};
    request.imr_multiaddr.s_addr = group;
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return ::setsockopt(fd_, IPPROTO_IP, IP_DROP_MEMBERSHIP, &request, sizeof request) == 0 ? 0 : errno;
}

long UdpSocket::send_to(const std::uint8_t* data, std::size_t length, std::uint32_t ip, std::uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = ip;
    addr.sin_port = htons(port);
    long sent;
    // Retried on EINTR so an interrupting signal does not drop the datagram.
    do {
        sent = ::sendto(fd_, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

long UdpSocket::receive_from(std::uint8_t* buffer, std::size_t size, std::uint32_t& ip, std::uint16_t& port,
                             bool& truncated) {
    sockaddr_in addr{};
    iovec iov{buffer, size};
    msghdr msg{};
    msg.msg_name = &addr;
    msg.msg_namelen = sizeof addr;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    long got;
    do {
        // MSG_DONTWAIT keeps even a blocking socket from blocking here, so callers wait in
        // wait_readable first.
        got = ::recvmsg(fd_, &msg, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return -1;
    // With MSG_TRUNC set, the rest of a longer datagram was discarded, and got counts only the
    // bytes copied into buffer.
    truncated = (msg.msg_flags & MSG_TRUNC) != 0;
    ip = addr.sin_addr.s_addr;
    port = ntohs(addr.sin_port);
    return got;
}

WaitResult UdpSocket::wait_readable(int wake_fd, int timeout_ms) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    // With wake_fd -1, only the socket is polled.
    const nfds_t count = wake_fd >= 0 ? 2 : 1;
    int ready;
    do {
        ready = ::poll(fds, count, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return WaitResult::closed;
    if (ready == 0) return WaitResult::timeout;
    // The wake descriptor is checked before the socket, so a stop request wins when both are
    // ready.
    if (count == 2 && (fds[1].revents & POLLIN)) return WaitResult::woken;
    if (fds[0].revents & POLLNVAL) return WaitResult::closed;
    // A shut-down socket polls readable and then receives nothing; the caller finds it closed.
    return WaitResult::readable;
}

void UdpSocket::shutdown() { ::shutdown(fd_, SHUT_RDWR); }

// EFD_NONBLOCK makes drain() return at once when nothing was signalled.
WakeSignal::WakeSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    if (fd_ >= 0) ::close(fd_);
}

void WakeSignal::signal() {
    // Each signal adds 1 to the eventfd counter. A single read in drain() takes the sum and resets
    // it to zero, so several signals need only one drain.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(fd_, &one, sizeof one);
}

void WakeSignal::drain() {
    std::uint64_t value;
    [[maybe_unused]] const auto n = ::read(fd_, &value, sizeof value);
}

} // namespace nw
