/*
 * Pings one IPv4 address over an ICMP socket. open_socket picks a datagram or raw socket according
 * to IcmpSocketKind. icmp_echo then sends one request per attempt and waits up to wait_ms for a
 * matching reply before sending the next. Socket carries the descriptor, whether the kernel strips
 * the IP header, and the identifier to match, and read_replies uses all three with is_echo_reply
 * to recognise the answer. Waiting is split into polls of at most kCancelPollMs so the cancel flag
 * is checked between them, and the socket closes when icmp_echo returns.
 */
#include "platform/icmp_echo.h"

#include "platform/log.h"
#include "platform/tick.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace nw {

namespace {

constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kEchoReply = 0;
constexpr std::size_t kIcmpHeader = 8;
constexpr std::size_t kReceiveBuffer = 4096;
constexpr int kCancelPollMs = 100;

// Closes its descriptor on destruction, so every return from icmp_echo releases it.
struct Socket {
    int fd = -1;
    bool datagram = false;      // the kernel adds and strips the IP header, and owns the identifier
    std::uint16_t identifier = 0;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

// Only the low 16 bits of the process id fit the ICMP identifier: pid 70000 gives 4464.
std::uint16_t process_identifier() { return static_cast<std::uint16_t>(::getpid() & 0xFFFF); }

// A datagram socket carries the identifier it is bound to (the kernel writes it into every request
// and passes on only the replies that carry it). Ours is asked for first, any free one otherwise.
bool open_datagram(Socket& s) {
    // A failed bind leaves this descriptor open in s.fd for open_socket to close.
    s.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (s.fd < 0) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(process_identifier());
    if (::bind(s.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        local.sin_port = 0;
        if (::bind(s.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
    }
    socklen_t size = sizeof local;
    // The identifier is read back from the socket, not assumed, because after the port-0 bind it
    // is whatever the kernel chose.
    if (::getsockname(s.fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return false;
    s.datagram = true;
    s.identifier = ntohs(local.sin_port);
    return true;
}

bool open_raw(Socket& s) {
    s.fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (s.fd < 0) return false;
    s.datagram = false;
    // A raw socket receives every ICMP message for the host, so replies meant for other programs
    // are sorted out by is_echo_reply through this pid-based identifier.
    s.identifier = process_identifier();
    return true;
}

bool open_socket(Socket& s, IcmpSocketKind kind) {
    // automatic and datagram try the datagram socket first; raw goes straight to the raw one.
    if (kind != IcmpSocketKind::raw) {
        if (open_datagram(s)) return true;
        log_line(LogCategory::tools, "ICMP datagram socket refused (errno %d)%s", errno,
                 kind == IcmpSocketKind::automatic ? "; trying a raw socket" : "");
        // open_datagram can fail after the socket exists, at bind or getsockname. The descriptor
        // is closed here before s is reused for a raw socket or left to the destructor.
        if (s.fd >= 0) ::close(s.fd);
        s.fd = -1;
        // datagram never falls back to a raw socket.
        if (kind == IcmpSocketKind::datagram) return false;
    }
    if (open_raw(s)) return true;
    log_line(LogCategory::tools, "ICMP raw socket refused (errno %d)", errno);
    return false;
}

// Reads what is waiting; true when one of the datagrams is the reply from `ip`.
bool read_replies(const Socket& s, std::uint32_t ip) {
    // At most 64 datagrams are read per call, so a burst of foreign ICMP traffic cannot keep the
    // caller from checking the deadline and cancel flag. MSG_DONTWAIT makes an empty queue end the
    // loop with false instead of blocking.
    for (int i = 0; i < 64; ++i) {
        std::uint8_t buffer[kReceiveBuffer];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n = ::recvfrom(s.fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0) return false;
        // The sender is compared here because is_echo_reply looks only at the bytes.
        if (from.sin_addr.s_addr == ip &&
            is_echo_reply(buffer, static_cast<std::size_t>(n), !s.datagram, s.identifier))
            return true;
    }
    return false;
}

} // namespace

// Adds the data as big-endian 16-bit words in 32 bits and pads an odd last byte with a zero low
// byte. It then folds the carries back in and complements the result. Example: bytes FF FF 00 02
// sum to 0x10001, fold to 0x0002, and give 0xFFFD.
std::uint16_t internet_checksum(const std::uint8_t* data, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2) sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (length % 2) sum += static_cast<std::uint32_t>(data[length - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::array<std::uint8_t, kEchoRequestSize> build_echo_request(std::uint16_t identifier, std::uint32_t tick) {
    // Zero-initialised, so the checksum bytes 2 and 3 are 0 while the sum is taken.
    std::array<std::uint8_t, kEchoRequestSize> p{};
    p[0] = kEchoRequest;
    p[1] = 0;
    p[4] = static_cast<std::uint8_t>(identifier >> 8);
    p[5] = static_cast<std::uint8_t>(identifier);
    // sequence 0 in bytes 6..7
    for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<std::uint8_t>(tick >> (8 * i));
    const std::uint16_t sum = internet_checksum(p.data(), p.size());
    // Stored high byte first, matching how internet_checksum read the words.
    p[2] = static_cast<std::uint8_t>(sum >> 8);
    p[3] = static_cast<std::uint8_t>(sum);
    return p;
}

bool is_echo_reply(const std::uint8_t* data, std::size_t length, bool with_ip_header, std::uint16_t identifier) {
    std::size_t at = 0;
    if (with_ip_header) {
        if (length < 1) return false;
        // The IP header length is the low nibble of the first byte, counted in 32-bit words.
        // Example: 0x45 gives 20, so the type is at byte 20 and the identifier at bytes 24 and 25.
        at = static_cast<std::size_t>(data[0] & 0x0F) * 4;
    }
    // The length check covers the IP header plus the ICMP header, so every byte read below is in
    // range.
    if (length < at + kIcmpHeader) return false;
    const std::uint16_t id = static_cast<std::uint16_t>(data[at + 4] << 8 | data[at + 5]);
    return data[at] == kEchoReply && id == identifier;
}

EchoResult icmp_echo(std::uint32_t ip, const EchoOptions& options, const std::atomic<bool>* cancel) {
    Socket s;
    if (!open_socket(s, options.kind)) return EchoResult::failed;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ip;
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    // With attempts of 0 or less no request is sent and the result is silent.
    for (int attempt = 0; attempt < options.attempts; ++attempt) {
        if (cancelled()) return EchoResult::cancelled;
        // Each attempt sends a new request stamped with the current tick. A late reply to an
        // earlier attempt still counts, since only sender and identifier are compared.
        const auto request = build_echo_request(s.identifier, tick_ms());
        const ssize_t sent = ::sendto(s.fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (sent != static_cast<ssize_t>(request.size())) {
            log_line(LogCategory::tools, "ICMP echo send failed (errno %d)", errno);
            return EchoResult::failed;
        }
        // Stray ICMP traffic (a raw socket sees all of it) does not end the attempt early: every
        // datagram within the wait is looked at.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.wait_ms);
        for (;;) {
            // The time left is recomputed from steady_clock on each pass, so one attempt lasts
            // wait_ms however many polls and foreign datagrams occur. Example: with nothing
            // arriving, 1000 ms is spent as about ten polls of 100 ms.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            if (cancelled()) return EchoResult::cancelled;
            pollfd p{s.fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kCancelPollMs)));
            // A poll error or timeout, or a queue holding no match, simply loops back to the
            // deadline check.
            if (ready > 0 && read_replies(s, ip)) return EchoResult::answered;
        }
    }
    return EchoResult::silent;
}

} // namespace nw
