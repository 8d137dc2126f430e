/*
 * Implements the device connection and the request/reply read on top of it. TcpChannel wraps one
 * TcpSocket: attempt makes one connect, and connect_quick and connect_retry decide how its
 * failures are treated. send_all, receive and wait_readable act only while a connect has succeeded
 * and the socket is still open, and any send or receive failure closes the socket. RequestReply
 * drives one channel: connect discards a greeting, send starts a new request, and collect loops
 * over waiting and receiving. It carries an unfinished record in block_ from one block into the
 * next before the caller's handler sees it. Sent and received bytes are logged through
 * log_config_bytes.
 */
#include "config/tcp_channel.h"

#include "config/record_framing.h"
#include "platform/log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace nw {

TcpChannel::TcpChannel(ChannelTimings timings) : timings_(timings) {}

int TcpChannel::open() {
    if (socket_.open() != 0) {
        log_line(LogCategory::config, "Socket Failed");
        return 0;
    }
    return 1;
}

int TcpChannel::attempt(Ipv4 ip, std::uint16_t port, int limit_ms) {
    // A channel with no socket opens one first; EBADF is returned when that socket cannot be
    // opened.
    if (!socket_.is_open() && !open()) return EBADF;
    if (int error = socket_.set_nonblocking(true); error != 0) return error;
    int error = socket_.start_connect(ip, port);
    // A non-blocking connect usually reports that it is in progress; finish_connect then waits up
    // to limit_ms and returns the connection's own result, so a refused port comes back as its
    // error rather than 0.
    if (error == EINPROGRESS || is_would_block(error)) error = socket_.finish_connect(limit_ms);
    last_connect_error_ = error;
    return error;
}

int TcpChannel::connect_quick(Ipv4 ip, std::uint16_t port) {
    port_ = port;
    const int error = attempt(ip, port, timings_.quick_connect_ms);
    if (error != 0) {
        // A refusal is reported by the poll as a ready socket with an error; it is a failure,
        // not a connection.
        log_line(LogCategory::config, "Quick connect to %s:%u failed: %s", format_ipv4(ip).c_str(),
                 static_cast<unsigned>(port), system_error_text(error).c_str());
        return 0;
    }
    // The socket is left non-blocking, so later receives on a quick connection may end as
    // would-block.
    connected_ = true;
    return 1;
}

int TcpChannel::connect_retry(Ipv4 ip, std::uint16_t port) {
    port_ = port;
    int timeout_ms = timings_.retry_first_timeout_ms;
    connect_attempts_ = 0;
    connect_failure_ = {};
    while (true) {
        // Each attempt gets a fresh socket (a socket whose connect failed is not connected again)
        // carrying the receive time-out reached so far.
        if (!socket_.is_open() && !open()) return 0;
        // A socket opened after a timed-out attempt gets back the receive time-out reached so far,
        // because closing the old socket dropped it.
        if (receive_timeout_ms_ > 0) socket_.set_receive_timeout_ms(receive_timeout_ms_);
        ++connect_attempts_;
        const int error = attempt(ip, port, timings_.connect_attempt_ms);
        if (error == 0) {
            // Set back to blocking, so replies are waited for under the receive time-out set by
            // earlier attempts.
            socket_.set_nonblocking(false);
            connected_ = true;
            return 1;
        }
        log_line(LogCategory::config, "Connect to %s:%u: %s", format_ipv4(ip).c_str(),
                 static_cast<unsigned>(port), system_error_text(error).c_str());
        // Only a time-out is retried; any other error, such as ECONNREFUSED from a closed port,
        // ends the connect at once.
        if (error != ETIMEDOUT) {
            connect_failure_ = {ConnectFailure::Kind::connect_failed, error};
            close();
            return 0;
        }
        if (const int set_error = socket_.set_receive_timeout_ms(timeout_ms); set_error != 0) {
            connect_failure_ = {ConnectFailure::Kind::setsockopt_failed, set_error};
            close();
            return 0;
        }
        receive_timeout_ms_ = timeout_ms;
        // With the defaults the time-out is 1000, 2000, … 64000 ms after attempts 1 to 7. After
        // attempt 8 it is 128000, which is past 80000, so eight attempts are made in all.
        if (timeout_ms > timings_.retry_last_timeout_ms) {
            connect_failure_ = {ConnectFailure::Kind::retries_exhausted, 0};
            close();
            return 0;
        }
        timeout_ms *= 2;
        // Only the socket is closed; connected_ stays false and the next pass opens a fresh one.
        socket_.close();
    }
}

int TcpChannel::send_all(const std::uint8_t* data, std::size_t length) {
    // close() does not clear connected_, so the is_open check is what stops a send on a closed
    // channel.
    if (!connected_ || !socket_.is_open()) return 0;
    int error = 0;
    const long sent = socket_.send(data, length, error);
    if (sent < 0) {
        log_line(LogCategory::config, "Send Failed: %s", system_error_text(error).c_str());
        close();
        return 0;
    }
    // A partial send counts as a failure; the rest is never sent.
    if (static_cast<std::size_t>(sent) != length) {
        log_line(LogCategory::config, "Send Length NOT Match!");
        close();
        return 0;
    }
    log_config_bytes("sent", data, length);
    return 1;
}

long TcpChannel::receive(std::uint8_t* buffer, std::size_t size) {
    // Cleared first, so the flag describes this call only.
    would_block_ = false;
    if (!connected_ || !socket_.is_open()) return 0;
    int error = 0;
    const long got = socket_.receive(buffer, size, error);
    if (got > 0) return got;
    if (got == 0) {
        log_line(LogCategory::config, "Connection was Closed");
        close();
        return 0;
    }
    if (is_would_block(error)) {
        would_block_ = true;
        // The value 1 keeps loops that wait for at least one byte going, so callers must check
        // last_receive_would_block before trusting the count.
        return 1;
    }
    log_line(LogCategory::config, "Received Failed: %s", system_error_text(error).c_str());
    close();
    return 0;
}

int TcpChannel::wait_readable(int timeout_ms) {
    if (!connected_ || !socket_.is_open()) return 0;
    return socket_.wait_readable(timeout_ms);
}

int TcpChannel::close() {
    socket_.close();
    return 1;
}

void log_config_bytes(const char* title, const std::uint8_t* data, std::size_t length) {
    if (!log_enabled(LogCategory::config) || data == nullptr) return;
    // Blanking is done on a copy, so the caller's buffer is sent or parsed unchanged.
    std::vector<std::uint8_t> copy(data, data + length);
    const auto blank_until = [&](std::size_t from, std::uint8_t stop) {
        for (std::size_t i = from; i < copy.size() && copy[i] != stop; ++i)
            copy[i] = '*';
    };
    for (std::size_t i = 0; i + 1 < copy.size(); ++i) {
        if (copy[i] != kComPortOption) continue;
        const std::uint8_t code = copy[i + 1];
        // A login payload is starred up to the next IAC, which is its IAC SE; the IAC SB check
        // keeps a stray 44 0 inside other data from starting this.
        if (code == CFG_LOGIN && i >= 2 && copy[i - 2] == kIac && copy[i - 1] == kSb)
            blank_until(i + 2, kIac);
        // A new-password text item, request or reply, is starred from the byte after its item code
        // up to the first zero byte, or to the end when no zero follows.
        if ((code == CFG_TEXT_ITEM || code == reply_code(CFG_TEXT_ITEM)) && i + 2 < copy.size() &&
            copy[i + 2] == TEXT_NEW_PASSWORD)
            blank_until(i + 3, 0);
    }
    log_hex(LogCategory::config, title, copy.data(), copy.size());
}

bool RequestReply::connect(Ipv4 ip, std::uint16_t port, Connect how, std::size_t greeting_max) {
    quiet_waits_ = 0;
    if (!channel_.open()) return false;
    const int ok =
        how == Connect::quick ? channel_.connect_quick(ip, port) : channel_.connect_retry(ip, port);
    if (!ok) return false;
    // A greeting is read only when it arrives within greeting_wait_ms, and it is logged but never
    // parsed.
    if (channel_.wait_readable(channel_.timings().greeting_wait_ms) > 0) {
        const long got = channel_.receive(block_, std::min(greeting_max, kReceiveBlock));
        if (got > 0 && !channel_.last_receive_would_block())
            log_hex(LogCategory::config, "greeting (discarded)", block_, static_cast<std::size_t>(got));
    }
    return true;
}

bool RequestReply::send(const std::uint8_t* request, std::size_t length) {
    // An unfinished record left over from the previous reply is dropped here, so it never goes in
    // front of this request's replies.
    carried_ = 0;
    // RecordWriter::finish gives 0 when a request did not fit, so such a request is refused
    // without sending.
    if (length == 0) return false;
    return channel_.send_all(request, length) == 1;
}

RequestReply::ReadEnd RequestReply::collect(const BlockHandler& on_block) {
    return collect(on_block, channel_.timings().read_attempts, false);
}

RequestReply::ReadEnd RequestReply::collect(const BlockHandler& on_block, int attempts,
                                            bool first_block_only) {
    const ChannelTimings& t = channel_.timings();
    const auto started = std::chrono::steady_clock::now();
    std::size_t received = 0;
    int quiet = 0;
    while (quiet < attempts) {
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        const long long left = t.read_total_ms - static_cast<long long>(spent.count());
        if (left <= 0) {
            log_line(LogCategory::config, "Reply read ended after %d ms", t.read_total_ms);
            return ReadEnd::limit;
        }
        const int wait = static_cast<int>(std::min<long long>(t.reply_wait_ms, left));
        if (channel_.wait_readable(wait) == 0) {
            // A wait cut short by the total limit is not counted as quiet; the next pass finds no
            // time left and returns limit.
            if (wait < t.reply_wait_ms) continue; // the read's time ran out first
            ++quiet_waits_;
            ++quiet;
            if (first_block_only) return ReadEnd::attempts_used;
            continue;
        }
        // carried_ never exceeds kReceiveBlock, so carried bytes plus one receive fill at most
        // 1024 + 1024 = 2048 bytes, and the zero at block_[length] stays inside the 2050-byte
        // array.
        const long got = channel_.receive(block_ + carried_, kReceiveBlock);
        // receive returns 0 only after it has closed the channel; a would-block still returns 1.
        if (got < 1) return ReadEnd::closed;
        if (channel_.last_receive_would_block()) {
            ++quiet; // readable, yet nothing came: counted, so it cannot go round for ever
            continue;
        }
        // Only newly received bytes count toward read_total_bytes, so a carried record is not
        // counted twice.
        received += static_cast<std::size_t>(got);
        log_config_bytes("received", block_ + carried_, static_cast<std::size_t>(got));
        const std::size_t length = carried_ + static_cast<std::size_t>(got);
        block_[length] = 0;

        // TCP may cut a reply anywhere. What follows the block's last whole record is the start
        // of one whose rest is still coming; it goes in front of the next block. A record's end
        // is found by its length where that is known, as FF F0 may stand inside its data.
        const std::size_t tail = std::min(unfinished_tail(block_, length), kReceiveBlock);
        // The tail is saved before the handler runs, because the handler gets the block as
        // writable bytes. For example, a 10-byte block ending in FF FA 2C 65 has a tail of 4;
        // those 4 bytes move to the front, and the next receive lands at block_ + 4.
        std::uint8_t unfinished[kReceiveBlock];
        std::memcpy(unfinished, block_ + length - tail, tail);

        // This lets the handler skip the bytes it already saw in the previous block.
        carried_in_block_ = carried_;
        if (on_block(block_, length)) return ReadEnd::done;
        std::memcpy(block_, unfinished, tail);
        carried_ = tail;
        // A block that stops inside a record is followed by the rest of it.
        if (first_block_only && tail == 0) return ReadEnd::attempts_used;
        // Checked after the handler, so the block that crosses the limit is still offered to it.
        if (received >= t.read_total_bytes) {
            log_line(LogCategory::config, "Reply read ended after %zu bytes", received);
            return ReadEnd::limit;
        }
    }
    return ReadEnd::attempts_used;
}

} // namespace nw
