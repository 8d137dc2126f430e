// A TCP client socket over the POSIX calls: the OS seam under the configuration channel. Every
// call reports 0 (or a count) on success and the errno value of a failure, so the layer above
// decides what is worth a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nw {

class TcpSocket {
  public:
    TcpSocket() = default;
    ~TcpSocket() { close(); }
    TcpSocket(TcpSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Opens an IPv4 stream socket; 0 or errno.
    int open();
    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close();

    int set_nonblocking(bool on);
    int set_receive_timeout_ms(int milliseconds);

    // Starts a connect to a network-order address and host-order port: 0 when connected at once,
    // else the errno (EINPROGRESS for a non-blocking connect under way).
    int start_connect(std::uint32_t ip_network_order, std::uint16_t port);
    // Waits for the pending connect: 0 connected, ETIMEDOUT when the time passed first, else the
    // connect's own error.
    int finish_connect(int timeout_ms);

    // > 0 readable (or closed by the peer), 0 on time-out, < 0 on error.
    int wait_readable(int timeout_ms);

    // Bytes sent or received, or -1 with the errno in `error`. A receive of 0 is the peer closing.
    long send(const std::uint8_t* data, std::size_t length, int& error);
    long receive(std::uint8_t* buffer, std::size_t size, int& error);

  private:
    int fd_ = -1;
};

bool is_would_block(int error);
// The system's text for an error code, "Unknown error" when it has none.
std::string system_error_text(int error);

} // namespace nw
