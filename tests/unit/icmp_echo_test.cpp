// The echo request of the address probe and the recognition of its reply.
#include "platform/icmp_echo.h"

#include <gtest/gtest.h>

#include <vector>

namespace nw {
namespace {

TEST(IcmpEcho, ChecksumOfTheWorkedExample) {
    // RFC 1071's example bytes sum to 0xDDF2; the checksum is its complement.
    const std::uint8_t bytes[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    EXPECT_EQ(internet_checksum(bytes, sizeof bytes), 0x220D);
    const std::uint8_t odd[] = {0x01};
    // A lone byte is padded to the word 0x0100, whose complement is 0xFEFF.
    EXPECT_EQ(internet_checksum(odd, 1), 0xFEFF);
}

TEST(IcmpEcho, RequestIsTwelveBytesWithItsChecksum) {
    // The 32-bit payload value appears as 01 02 03 04, low byte first, after the zero sequence
    // number.
    const auto p = build_echo_request(0x1234, 0x04030201);
    // 0x0800 + 0x1234 + 0x0102 + 0x0304 = 0x1E3A, complemented 0xE1C5.
    const std::vector<std::uint8_t> expected = {0x08, 0x00, 0xE1, 0xC5, 0x12, 0x34, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(std::vector<std::uint8_t>(p.begin(), p.end()), expected);
    EXPECT_EQ(internet_checksum(p.data(), p.size()), 0) << "a packet with its checksum sums to zero";
}

TEST(IcmpEcho, ReplyRecognition) {
    auto raw = [](std::uint8_t ihl_words, std::uint8_t type, std::uint16_t id, std::size_t extra) {
        // Builds an IPv4 header of `ihl_words` words, version 4 in the high nibble, then an ICMP
        // header with its type at offset 0 and the identifier at offsets 4 and 5.
        std::vector<std::uint8_t> d(ihl_words * 4u + 8u + extra, 0);
        d[0] = static_cast<std::uint8_t>(0x40 | ihl_words);
        d[ihl_words * 4u] = type;
        d[ihl_words * 4u + 4] = static_cast<std::uint8_t>(id >> 8);
        d[ihl_words * 4u + 5] = static_cast<std::uint8_t>(id);
        return d;
    };
    auto short_by_one = raw(5, 0, 0x1234, 0);
    // One byte short of the full 8-byte ICMP header after the IP header.
    short_by_one.pop_back();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        bool with_ip_header;
        bool answer;
    } cases[] = {
        {"echo reply after a 20-byte header", raw(5, 0, 0x1234, 4), true, true},
        {"echo reply after a 24-byte header", raw(6, 0, 0x1234, 0), true, true},
        {"echo request (our own, seen by a raw socket)", raw(5, 8, 0x1234, 4), true, false},
        {"another identifier", raw(5, 0, 0x1235, 4), true, false},
        {"one byte short", short_by_one, true, false},
        {"datagram socket: no IP header", {0, 0, 0, 0, 0x12, 0x34, 0, 0}, false, true},
        {"datagram socket: too short", {0, 0, 0, 0, 0x12, 0x34, 0}, false, false},
        {"nothing", {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without an IP header, the data starts directly at the ICMP type byte.
        EXPECT_EQ(is_echo_reply(c.data.data(), c.data.size(), c.with_ip_header, 0x1234), c.answer);
    }
}

} // namespace
} // namespace nw
