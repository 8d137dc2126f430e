/*
 * Checks whether an IPv4 address is in use on one interface. build_arp_probe makes an ARP request
 * whose sender address is 0.0.0.0. arp_probe sends it to the broadcast address through a packet
 * socket bound to the interface, then reads ARP frames until wait runs out, once per attempt.
 * arp_claim decides whether a frame shows another host holding the target.
 */
#include "platform/arp_probe.h"

#include "platform/log.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nw {

namespace {

constexpr std::uint16_t kArpRequest = 1;
constexpr std::uint16_t kArpReply = 2;

// Writes big-endian, the byte order of the ARP header fields.
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// Owns a descriptor and closes it once; copying is deleted so that two objects never close the
// same one.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

} // namespace

ArpPacket build_arp_probe(const MacAddress& sender_mac, Ipv4 target) {
    ArpPacket p{};
    // The header gives hardware type Ethernet, protocol IPv4, address lengths 6 and 4, and
    // operation request.
    put16(&p[0], ARPHRD_ETHER);
    put16(&p[2], ETH_P_IP);
    p[4] = 6;
    p[5] = 4;
    put16(&p[6], kArpRequest);
    std::memcpy(&p[8], sender_mac.data(), 6);
    // Sender address 0.0.0.0 (bytes 14..17) and target MAC zero (18..23) stay zero.
    std::memcpy(&p[24], &target, 4);
    return p;
}

// Replies and requests both count: any well-formed ARP packet whose sender IPv4 address equals the
// target shows a host using it, and that sender's MAC is returned.
std::optional<MacAddress> arp_claim(const std::uint8_t* data, std::size_t length, Ipv4 target) {
    if (data == nullptr || length < kArpPacketSize) return std::nullopt;
    if (get16(&data[0]) != ARPHRD_ETHER || get16(&data[2]) != ETH_P_IP || data[4] != 6 || data[5] != 4)
        return std::nullopt;
    const std::uint16_t op = get16(&data[6]);
    if (op != kArpReply && op != kArpRequest) return std::nullopt;
    Ipv4 sender = 0;
    std::memcpy(&sender, &data[14], 4);
    if (sender != target) return std::nullopt;
    MacAddress mac;
    std::memcpy(mac.data(), &data[8], 6);
    return mac;
}

ArpProbeResult arp_probe(unsigned index, const MacAddress& own_mac, Ipv4 target,
                         std::chrono::milliseconds wait, int attempts) {
    ArpProbeResult result;
    // A SOCK_DGRAM packet socket sends and receives frames without the Ethernet header, so the
    // buffers hold only the ARP packet; ETH_P_ARP limits reception to ARP frames.
    Fd fd(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP)));
    if (fd.get() < 0) {
        result.error = errno;
        log_line(LogCategory::tools, "ARP probe: no packet socket: %s", std::strerror(result.error));
        return result;
    }
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = htons(ETH_P_ARP);
    local.sll_ifindex = static_cast<int>(index);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        result.error = errno;
        log_line(LogCategory::tools, "ARP probe: cannot bind to interface %u: %s", index,
                 std::strerror(result.error));
        return result;
    }
    // Sending uses the same interface, with the all-ones broadcast hardware address as
    // destination.
    sockaddr_ll to = local;
    to.sll_halen = 6;
    std::memset(to.sll_addr, 0xFF, 6);
    const ArpPacket request = build_arp_probe(own_mac, target);

    using Clock = std::chrono::steady_clock;
    // When attempts is zero or less nothing is sent and the result is silent. A send error ends
    // the probe at once, with errno in result.error.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (::sendto(fd.get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to) != static_cast<ssize_t>(request.size())) {
            result.error = errno;
            log_line(LogCategory::tools, "ARP probe: send failed: %s", std::strerror(result.error));
            return result;
        }
        const auto until = Clock::now() + wait;
        // Bounded by the time left; each packet read is bounded too, so a busy link cannot hold us.
        for (int reads = 0; reads < 10000; ++reads) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{fd.get(), POLLIN, 0};
            // poll waits only for the time left in this attempt; EINTR retries, and a timeout or
            // any other error moves on to the next attempt.
            const int ready = ::poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            std::uint8_t buffer[256];
            sockaddr_ll from{};
            socklen_t from_length = sizeof from;
            const ssize_t n = ::recvfrom(fd.get(), buffer, sizeof buffer, MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &from_length);
            // A read that yields nothing is skipped, and the time and count bounds still end the
            // wait.
            if (n <= 0) continue;
            // Our own request, looped back to the socket, is no answer.
            if (from.sll_pkttype == PACKET_OUTGOING) continue;
            if (const auto mac = arp_claim(buffer, static_cast<std::size_t>(n), target)) {
                result.kind = ArpProbeResult::Kind::answered;
                result.mac = *mac;
                return result;
            }
        }
    }
    // Reached only when no attempt saw a claim before its wait ran out.
    result.kind = ArpProbeResult::Kind::silent;
    return result;
}

} // namespace nw
