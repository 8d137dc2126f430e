/*
 * Wraps one IPv4 TCP descriptor, fd_, which is -1 when closed and moves between objects like a
 * sole owner. Each call returns 0, or a count, on success and the errno of a failure instead of
 * throwing. A time-limited connect runs open, set_nonblocking(true), start_connect (EINPROGRESS)
 * and then finish_connect. Reads wait in wait_readable before receive, and system_error_text turns
 * any returned code into text.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace nw {

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        // The target's own descriptor is closed first, so assigning over an open socket does not
        // leak it.
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

int TcpSocket::open() {
    // Reopening closes any earlier descriptor first. On failure fd_ is left at -1 and is_open() is
    // false.
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd_ >= 0 ? 0 : errno;
}

void TcpSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int TcpSocket::set_nonblocking(bool on) {
    const int flags = ::fcntl(fd_, F_GETFL, 0);
    if (flags < 0) return errno;
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd_, F_SETFL, wanted) == 0 ? 0 : errno;
}

int TcpSocket::set_receive_timeout_ms(int milliseconds) {
    timeval tv{};
    // The value is split into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 ? 0 : errno;
}

int TcpSocket::start_connect(std::uint32_t ip, std::uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = ip;
    addr.sin_port = htons(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return 0;
    return errno;
}

int TcpSocket::finish_connect(int timeout_ms) {
    // Read and write interest both: the connect is done when the socket becomes writable, and a
    // refusal shows as an error condition on either.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // A signal that ends poll early restarts it with only the time still left, so the whole wait
    // stays within timeout_ms. Once the deadline has passed, poll gets 0 and returns at once.
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN | POLLOUT, 0};
        const int ready = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return errno;
        if (ready == 0) return ETIMEDOUT;
        int error = 0;
        socklen_t len = sizeof error;
        // SO_ERROR holds the connect's outcome: 0 when connected, otherwise the connect's error
        // code.
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
        return error;
    }
}

int TcpSocket::wait_readable(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        // Same deadline arithmetic as finish_connect. A poll error other than EINTR is returned as
        // its negative count, and errno keeps the cause.
        const int ready = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready < 0 && errno == EINTR) continue;
        return ready;
    }
}

long TcpSocket::send(const std::uint8_t* data, std::size_t length, int& error) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
    const ssize_t n = ::send(fd_, data, length, MSG_NOSIGNAL);
    error = n < 0 ? errno : 0;
    return static_cast<long>(n);
}

long TcpSocket::receive(std::uint8_t* buffer, std::size_t size, int& error) {
    ssize_t n;
    do {
        // Only EINTR is retried. A time-out set by set_receive_timeout_ms ends with EAGAIN, which
        // is_would_block recognises.
        n = ::recv(fd_, buffer, size, 0);
    } while (n < 0 && errno == EINTR);
    error = n < 0 ? errno : 0;
    return static_cast<long>(n);
}

bool is_would_block(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

std::string system_error_text(int error) {
    char buffer[256] = {};
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    if (text == nullptr || *text == '\0') return "Unknown error";
    return text;
}

} // namespace nw
