// TcpChannel: the one TCP client the program uses to talk to a device. Each device operation
// makes its own channel, connects, exchanges a request or two and closes it again; a closed
// channel is never reused. Results are 1 for success and 0 for failure; low-level failures go to
// the "config" diagnostic log, and a connection that cannot be made at all (with connect_retry) is
// kept as a ConnectFailure for the command to tell the operator about.
//
// Waits and connect limits come from ChannelTimings, whose defaults are the protocol's own;
// tests shorten them.
#pragma once

#include "config/record_framing.h"
#include "common/address.h"
#include "platform/tcp_socket.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace nw {

struct ChannelTimings {
    int quick_connect_ms = 2000;       // connect_quick's limit
    int connect_attempt_ms = 21000;    // one blocking connect attempt of connect_retry
    int retry_first_timeout_ms = 1000; // connect_retry's receive time-out before attempt 2 ...
    int retry_last_timeout_ms = 80000; // ... doubled until it passes this (8 attempts)
    int greeting_wait_ms = 2000;       // wait for the device's greeting
    int reply_wait_ms = 2000;          // one wait for a reply block
    int read_attempts = 5;             // reply waits per request that may time out with nothing
    // The whole read of one request's replies, however many blocks they come in: a device that
    // sends each record in its own segment keeps the waits from timing out, so the read as a whole
    // is bounded in time and in bytes.
    int read_total_ms = 10000;
    std::size_t read_total_bytes = 16384;
};

// Why connect_retry made no connection.
struct ConnectFailure {
    enum class Kind {
        none,
        connect_failed,    // an attempt ended with an error other than a time-out (`code`, errno)
        setsockopt_failed, // the receive time-out could not be set (`code`, errno)
        retries_exhausted, // every attempt timed out
    };
    Kind kind = Kind::none;
    int code = 0;
    explicit operator bool() const { return kind != Kind::none; }
};

class TcpChannel {
  public:
    explicit TcpChannel(ChannelTimings timings = {});
    TcpChannel(const TcpChannel&) = delete;
    TcpChannel& operator=(const TcpChannel&) = delete;

    // Opens the stream socket (logs "Socket Failed" when that fails).
    int open();
    // Non-blocking connect within quick_connect_ms; nothing is shown when it fails. The socket
    // stays non-blocking afterwards.
    int connect_quick(Ipv4 ip, std::uint16_t port);
    // Blocking connect, retried with a growing receive time-out while attempts time out; when no
    // connection comes of it, connect_failure() says why.
    int connect_retry(Ipv4 ip, std::uint16_t port);
    // One send of the whole buffer; any failure closes the channel.
    int send_all(const std::uint8_t* data, std::size_t length);
    // One receive of at most `size` bytes: the count; 0 when the peer closed or the receive failed
    // (the channel is then closed); 1 with nothing new in the buffer when it would have blocked
    // (last_receive_would_block() tells that case apart).
    long receive(std::uint8_t* buffer, std::size_t size);
    // > 0 readable, 0 time-out (also at once when not connected), < 0 error.
    int wait_readable(int timeout_ms);
    int close();

    bool is_open() const { return socket_.is_open(); }
    bool connected() const { return connected_; }
    std::uint16_t port() const { return port_; }
    bool last_receive_would_block() const { return would_block_; }
    const ChannelTimings& timings() const { return timings_; }
    // Connect attempts the last connect_retry made, and the error the last attempt ended with
    // (0 connected, ETIMEDOUT when the limit ran out, ECONNREFUSED at once from a closed port).
    int connect_attempts() const { return connect_attempts_; }
    int last_connect_error() const { return last_connect_error_; }
    const ConnectFailure& connect_failure() const { return connect_failure_; }

    // Status letter of the last login reply on this channel; 'U' until one is seen.
    std::uint8_t last_status = 'U';

  private:
    // One connect attempt, waited for up to `limit_ms`: 0 connected, else the error.
    int attempt(Ipv4 ip, std::uint16_t port, int limit_ms);

    ChannelTimings timings_;
    TcpSocket socket_;
    std::uint16_t port_ = 0;
    bool connected_ = false;
    bool would_block_ = false;
    int receive_timeout_ms_ = 0; // applied again to every fresh socket of connect_retry
    int connect_attempts_ = 0;
    int last_connect_error_ = 0;
    ConnectFailure connect_failure_;
};

// Writes a request or reply to the "config" log as hex, with passwords (login records, new
// password items and their echoes) blanked out.
void log_config_bytes(const char* title, const std::uint8_t* data, std::size_t length);

// The request/reply pattern of every configuration operation: connect, discard the greeting, send
// a request, collect reply blocks until the operation has what it waits for. A second request may
// follow on the same connection.
class RequestReply {
  public:
    enum class Connect { quick, retry };
    // attempts_used: the waits that may time out did; limit: the read's total time or bytes ran out.
    enum class ReadEnd { done, attempts_used, closed, limit };
    // Gets each received block (zero-terminated after `length`; the handler may write one byte at
    // block[length]); returns true when the operation has all it waits for. A record that a block
    // cut off is handed over again, whole, in front of the next block.
    using BlockHandler = std::function<bool(std::uint8_t* block, std::size_t length)>;
    static constexpr std::size_t kBlockCapacity = 2 * kReceiveBlock;

    explicit RequestReply(const ChannelTimings& timings) : channel_(timings) {}

    // Opens and connects, then reads and discards at most `greeting_max` bytes of greeting when
    // one arrives within greeting_wait_ms. False when no connection was made.
    bool connect(Ipv4 ip, std::uint16_t port, Connect how, std::size_t greeting_max = 1024);
    bool send(const std::uint8_t* request, std::size_t length);
    // Reads until the handler has what it waits for, read_attempts waits of reply_wait_ms have
    // timed out with nothing received, or the read's total time or bytes run out. A block that
    // brings data uses up no attempt: a reply may come in as many blocks as it has records.
    ReadEnd collect(const BlockHandler& on_block);
    // As above with at most `attempts` waits that time out. With `first_block_only` the read ends
    // after the first block, unless that block stops inside a record, or at the first wait that
    // times out.
    ReadEnd collect(const BlockHandler& on_block, int attempts, bool first_block_only);

    TcpChannel& channel() { return channel_; }
    void close() { channel_.close(); }
    // Reply waits since connect that ended with nothing received: 0 when the device answered
    // everything it was asked without the program sitting out a time-out.
    int quiet_waits() const { return quiet_waits_; }
    // While a block handler runs: how many bytes at the block's start were carried over from the
    // block before (an unfinished record the previous handler has already seen).
    std::size_t carried_in_block() const { return carried_in_block_; }

  private:
    TcpChannel channel_;
    int quiet_waits_ = 0;
    std::size_t carried_in_block_ = 0;
    // An unfinished record carried over, one receive, and room for the terminating zero.
    std::uint8_t block_[kBlockCapacity + 2] = {};
    std::size_t carried_ = 0;
};

} // namespace nw
