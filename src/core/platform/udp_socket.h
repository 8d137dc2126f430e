// A UDP socket over the POSIX socket calls. The descriptor closes when the last owner lets go, so
// a thread that still waits on it never finds its number reused by another socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace nw {

enum class WaitResult { readable, timeout, woken, closed };

class UdpSocket {
public:
    // An IPv4 datagram socket; nullptr (and errno) on failure.
    static std::shared_ptr<UdpSocket> create();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    int fd() const { return fd_; }
    // The port the socket is bound to (host order), 0 when unbound or unknown.
    std::uint16_t local_port() const;
    // Each returns 0 on success or the errno of the failure.
    int bind(std::uint32_t ip_network_order, std::uint16_t port);
    int set_broadcast(bool on);
    // Asks for `bytes` of receive buffer, past the system's ordinary cap when privileged; returns
    // the size the kernel reports afterwards (it counts its own overhead) or -1.
    int set_receive_buffer(int bytes);
    int join_multicast(std::uint32_t group_network_order);
    int leave_multicast(std::uint32_t group_network_order);

    // Bytes sent, or -1 with errno.
    long send_to(const std::uint8_t* data, std::size_t length, std::uint32_t ip_network_order,
                 std::uint16_t port);
    // Datagram length (0 for an empty datagram), or -1 with errno; does not wait, so after
    // shutdown() it fails with EAGAIN. `truncated` is set when the datagram was longer than `size`.
    long receive_from(std::uint8_t* buffer, std::size_t size, std::uint32_t& ip_network_order,
                      std::uint16_t& port_host_order, bool& truncated);
    // Waits until a datagram is ready, `wake_fd` (an eventfd, or -1) is signalled, the socket is
    // shut down, or the time-out passes (negative: no limit).
    WaitResult wait_readable(int wake_fd, int timeout_ms);
    // Ends every wait and receive on this socket at once; the descriptor stays valid until the
    // socket is destroyed.
    void shutdown();

private:
    explicit UdpSocket(int fd) : fd_(fd) {}
    int fd_;
};

// An eventfd-based wake-up signal for threads waiting in wait_readable.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;
    int fd() const { return fd_; }
    // The port the socket is bound to (host order), 0 when unbound or unknown.
    std::uint16_t local_port() const;
    void signal();
    void drain();

private:
    int fd_;
};

} // namespace nw
