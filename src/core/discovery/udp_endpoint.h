// The one UDP socket of the management protocol: bound to port 55954, sending searches and
// addressed requests to broadcast, multicast and unicast destinations and receiving every device
// reply. The window thread opens, sends, joins and closes; the receive worker receives and may
// reopen. The socket object is shared with a receive in progress, so closing it from one thread
// never leaves the other waiting on a reused descriptor.
#pragma once

#include "common/address.h"
#include "platform/udp_socket.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

namespace nw {

class UdpEndpoint {
public:
    // Replies to a broadcast come in a burst, one per device and up to 512 of them; the buffer
    // holds such a burst while the window thread is busy (the kernel counts its overhead per
    // datagram, several times the 300 bytes of payload).
    static constexpr int kReceiveBufferBytes = 2 * 1024 * 1024;

    explicit UdpEndpoint(std::uint32_t owner = 0, std::uint16_t port = 55954);
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    // The dotted address to bind to; empty or unparsable text means all interfaces.
    void set_bind_address(std::string_view text);
    Ipv4 bind_ip() const { return bind_ip_.load(); }
    std::uint16_t port() const { return port_; }
    std::uint32_t owner() const { return owner_; }

    // 1 on success, 0 on failure; 1 at once when already open.
    int open(int allow_broadcast);
    bool is_open() const;
    // 1 when all `length` bytes went out; 0 otherwise, and the socket is then closed.
    int send_to(const std::uint8_t* data, std::size_t length, Ipv4 ip, std::uint16_t port);
    // The datagram length; 0 when the socket is closed; 1 on a socket error. Does not wait: call
    // wait_readable first. `soft`, when given, is set when nothing was received for a reason that
    // needs no pause before the next try (nothing ready, a datagram too long, an empty or 1-byte
    // datagram). Only a closed endpoint gives 0.
    int receive(std::uint8_t* buffer, std::size_t size, Ipv4& source_ip, std::uint16_t& source_port,
                bool* soft = nullptr);
    // Waits for a datagram (see UdpSocket::wait_readable); `closed` when there is no socket.
    WaitResult wait_readable(int wake_fd, int timeout_ms) const;

    int join_group();
    int leave_group();
    bool joined() const { return joined_.load() != 0; }
    // Closes the socket (ending a wait or receive in another thread); always 1.
    int close();
    void shutdown();

    // What the kernel granted for the receive buffer at the last open.
    int receive_buffer_bytes() const { return receive_buffer_.load(); }
    // The port the open socket is bound to, 0 when closed (for an endpoint opened on port 0).
    std::uint16_t local_port() const;
    // Datagrams of fewer than 2 bytes (empty ones included) received and dropped since construction.
    std::uint64_t short_datagrams() const { return short_datagrams_.load(); }

private:
    std::shared_ptr<UdpSocket> socket() const;

    const std::uint32_t owner_;
    const std::uint16_t port_;
    std::atomic<Ipv4> bind_ip_{0};
    std::atomic<int> joined_{0};
    std::atomic<int> receive_buffer_{0};
    std::atomic<std::uint64_t> short_datagrams_{0};
    mutable std::mutex mutex_; // guards socket_ (the pointer, not the socket calls)
    std::shared_ptr<UdpSocket> socket_;
};

} // namespace nw
