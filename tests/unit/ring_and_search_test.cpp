// Ring slot arithmetic and the order and pace of search requests.
#include "discovery/search.h"
#include "platform/mapped_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace nw {
namespace {

// The cases pin the slot size for each allocation granularity. Every result is at least 300 bytes
// and either divides the granularity, as 512 does 65536 and 300 does 600, or is a whole number of
// granules, as 320 is five granules of 64 and 512 is two of 256.
TEST(RingSlots, SizeFromGranularity) {
    struct Case {
        std::size_t granularity, slot;
    } cases[] = {{65536, 512}, {4096, 512}, {300, 300}, {256, 512}, {100, 300}, {64, 320}, {1, 300},
                 {600, 300}, {301, 301}, {8192, 512}};
    for (const auto& c : cases) EXPECT_EQ(ring_slot_size(c.granularity), c.slot) << c.granularity;
}

TEST(RingSlots, ViewsStartAtGranuleBoundaries) {
    // With 65536-byte granules the slot is 512 bytes, so the product checked below puts kRingSlots
    // at 512 and the whole ring at four granules.
    const std::size_t g = 65536, slot = ring_slot_size(g);
    EXPECT_EQ(slot * kRingSlots, 262144u);
    // Slot 128 begins at 128 × 512 = 65536 bytes, exactly the second granule, so its view starts
    // there and the slot sits at offset 0.
    const RingSlotLocation s128 = ring_slot_location(128, slot, g);
    EXPECT_EQ(s128.view_offset, 65536u); // the start of the second granule
    EXPECT_EQ(s128.offset_in_view, 0u);
    // Slot 129 shares slot 128's view: the view starts at the granule that holds it, and the slot
    // lies 512 bytes in.
    const RingSlotLocation s129 = ring_slot_location(129, slot, g);
    EXPECT_EQ(s129.view_offset, 65536u);
    EXPECT_EQ(s129.offset_in_view, 512u);
    EXPECT_EQ(s129.view_size, 65536u);
    // With 4096-byte granules every slot lies inside one view of 4096 bytes.
    for (int i = 0; i < kRingSlots; ++i) {
        // Each slot's view must begin on a granule and hold the slot's 512 bytes entirely; the two
        // assertions check this for all 512 slots.
        const RingSlotLocation at = ring_slot_location(i, 512, 4096);
        ASSERT_EQ(at.view_offset % 4096, 0u);
        ASSERT_LE(at.offset_in_view + 512, at.view_size);
    }
}

TEST(RingSlots, MappedRingSlotsAreDisjoint) {
    MappedRing ring;
    ASSERT_TRUE(ring.create("test-ring"));
    // Each slot is filled with its own index byte. If two slots overlapped, the later fill would
    // overwrite the earlier slot's first or last byte, and the checks below would catch it.
    for (int i = 0; i < kRingSlots; ++i) std::memset(ring.slot(i), i & 0xFF, ring.slot_size());
    for (int i = 0; i < kRingSlots; ++i) {
        ASSERT_EQ(ring.slot(i)[0], i & 0xFF);
        ASSERT_EQ(ring.slot(i)[ring.slot_size() - 1], i & 0xFF);
    }
    // An index one past the end, or one below zero, yields a null pointer rather than an address.
    EXPECT_EQ(ring.slot(kRingSlots), nullptr);
    EXPECT_EQ(ring.slot(-1), nullptr);
}

// Records each destination as dotted text and each requested sleep, so a test can check order and
// pacing without sending anything or waiting.
struct Recorder {
    std::vector<std::string> sent;
    std::vector<std::uint32_t> sleeps;
    SearchSendContext context() {
        SearchSendContext c;
        // A broadcast search sends to the address given here.
        c.broadcast = *parse_ipv4("198.18.255.255");
        c.send = [this](const ManagementPacket& p, Ipv4 to) {
            EXPECT_EQ(p.op(), OP_SEARCH);
            sent.push_back(format_ipv4(to));
        };
        c.sleep = [this](std::uint32_t ms) { sleeps.push_back(ms); };
        return c;
    }
};

TEST(SearchRequests, RangeSweepCountsUpAcrossAnOctet) {
    SearchCriteria c;
    c.search_type = SearchType::ip;
    c.ranges = {{*parse_ipv4("10.0.0.250"), *parse_ipv4("10.0.1.5")}};
    Recorder r;
    EXPECT_EQ(send_search_requests(c, r.context()), 12u);
    EXPECT_EQ(r.sent.front(), "10.0.0.250");
    EXPECT_EQ(r.sent[5], "10.0.0.255");
    EXPECT_EQ(r.sent[6], "10.0.1.0");
    EXPECT_EQ(r.sent.back(), "10.0.1.5");
    EXPECT_EQ(r.sleeps, std::vector<std::uint32_t>(12, 100)); // rate 10: 100 ms after each
}

TEST(SearchRequests, SinglesFirstThenRangesInStoredOrder) {
    SearchCriteria c;
    c.search_type = SearchType::ip;
    c.singles = {*parse_ipv4("198.18.9.9"), *parse_ipv4("198.18.1.1")};
    c.ranges = {{*parse_ipv4("198.18.5.2"), *parse_ipv4("198.18.5.1")}, // reversed: same addresses
                {*parse_ipv4("198.18.4.1"), *parse_ipv4("198.18.4.1")}};
    c.range_rate = 1000;
    Recorder r;
    // before_sweep runs between the singles and the first range address; the check inside it sees
    // exactly the two singles already sent.
    bool swept = false;
    auto context = r.context();
    context.before_sweep = [&] {
        swept = true;
        EXPECT_EQ(r.sent.size(), 2u);
    };
    send_search_requests(c, context);
    EXPECT_TRUE(swept);
    // The reversed range 5.2~5.1 is sent low to high. Ranges keep the order in which they were
    // stored, not address order.
    EXPECT_EQ(r.sent, (std::vector<std::string>{"198.18.9.9", "198.18.1.1", "198.18.5.1", "198.18.5.2",
                                                 "198.18.4.1"}));
    // Only the three range addresses are followed by a sleep; the two singles are not paced, and
    // rate 1000 gives 1 ms each.
    EXPECT_EQ(r.sleeps, std::vector<std::uint32_t>(3, 1));
}

// Ranges may cover the whole address space, several times over: the request count and the
// progress a sweep reports do not wrap at 2^31 or 2^32.
TEST(SearchRequests, CountsBeyond32Bits) {
    // The static_assert fixes the return type at 64 bits, so a narrower type fails to compile
    // instead of wrapping at run time.
    static_assert(std::is_same_v<decltype(send_search_requests(SearchCriteria{}, SearchSendContext{})), std::uint64_t>);
    SearchCriteria c;
    c.search_type = SearchType::ip;
    c.singles = {*parse_ipv4("198.18.0.1")};
    const Ipv4 first = *parse_ipv4("0.0.0.0"), last = *parse_ipv4("255.255.255.254");
    c.ranges = {{first, last}, {last, first}};
    const std::uint64_t whole = 0xFFFFFFFFull; // 0.0.0.0 up to 255.255.255.254
    // The request count includes both ends of each range: two ranges of 0xFFFFFFFF addresses each,
    // plus the one single.
    EXPECT_EQ(search_request_count(c), 2 * whole + 1);
    // The span is not the count: it is last minus first for each range, 0xFFFFFFFE twice, and it
    // ignores singles.
    EXPECT_EQ(ranges_span(c), 2 * (whole - 1));

    // A sweep of that size ends when told; its progress counts against the 64-bit total.
    std::atomic<bool> cancel{false};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    Recorder r;
    SearchSendContext context = r.context();
    // Clearing sleep lets the sweep run unpaced, which leaves cancel and progress as the only ways
    // to stop it.
    context.sleep = {};
    context.cancel = &cancel;
    // progress is called after each send with the running count and the full 64-bit total. Setting
    // cancel at the third send stops the sweep before a fourth.
    context.progress = [&](std::uint64_t sent, std::uint64_t total) {
        progress.emplace_back(sent, total);
        if (sent == 3) cancel = true;
    };
    // The single counts toward both progress and the return value, so the sweep stops two
    // addresses into the first range.
    EXPECT_EQ(send_search_requests(c, context), 3u);
    EXPECT_EQ(r.sent, (std::vector<std::string>{"198.18.0.1", "0.0.0.0", "0.0.0.1"}));
    const std::uint64_t total = 2 * whole + 1;
    EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, total}, {2, total}, {3, total}}));
}

TEST(SearchRequests, DestinationsOfEachSearchType) {
    Recorder r;
    SearchCriteria c;
    c.search_type = SearchType::broadcast;
    send_search_requests(c, r.context());
    c.search_type = SearchType::mac;
    send_search_requests(c, r.context());
    // An unknown search type sends nothing and returns 0. The two earlier calls each added one
    // destination to the shared list.
    c.search_type = static_cast<SearchType>(7);
    EXPECT_EQ(send_search_requests(c, r.context()), 0u);
    // A broadcast search uses the context's broadcast address; a mac search uses the limited
    // broadcast 255.255.255.255.
    EXPECT_EQ(r.sent, (std::vector<std::string>{"198.18.255.255", "255.255.255.255"}));
}

// Each search request is built for its own destination.
TEST(SearchRequests, EachRequestCarriesTheRequesterForItsDestination) {
    SearchCriteria criteria;
    criteria.search_type = SearchType::ip;
    criteria.singles = {*parse_ipv4("198.18.1.10"), *parse_ipv4("10.1.2.3")};
    criteria.ranges = {{*parse_ipv4("198.18.1.1"), *parse_ipv4("198.18.1.2")}};
    std::vector<std::pair<std::string, std::string>> sent; // destination, requester
    SearchSendContext context;
    context.requester = [](Ipv4 to) { return ipv4_octets(to)[0] == 10 ? *parse_ipv4("10.0.0.1") : *parse_ipv4("198.18.0.1"); };
    context.send = [&](const ManagementPacket& p, Ipv4 to) {
        Ipv4 requester;
        // The requester address is read back from the packet at pkt::requester_ip as four bytes,
        // in the same byte order as Ipv4.
        std::memcpy(&requester, &p.bytes[pkt::requester_ip], 4);
        sent.emplace_back(format_ipv4(to), format_ipv4(requester));
    };
    send_search_requests(criteria, context);
    EXPECT_EQ(sent, (std::vector<std::pair<std::string, std::string>>{{"198.18.1.10", "198.18.0.1"},
                                                                      {"10.1.2.3", "10.0.0.1"},
                                                                      {"198.18.1.1", "198.18.0.1"},
                                                                      {"198.18.1.2", "198.18.0.1"}}));
}

TEST(SearchRequests, RangeToTheLastAddressEnds) {
    std::vector<std::string> seen;
    for_each_range_address(*parse_ipv4("255.255.255.254"), *parse_ipv4("255.255.255.255"), [&](Ipv4 ip) {
        seen.push_back(format_ipv4(ip));
        return seen.size() < 10;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"255.255.255.254", "255.255.255.255"}));
}

TEST(SearchRequests, PacingRateIsClampedNeverDividesByZero) {
    struct Case {
        int rate;
        std::uint32_t delay;
    } cases[] = {{10, 100}, {1000, 1}, {300, 3}, {0, 100}, {-5, 100}, {5000, 1}};
    // The delay is 1000 / rate in whole milliseconds, so 300 gives 3. Rates of 0 or below fall
    // back to 100 ms, as rate 10 would, and rates above 1000 still wait at least 1 ms.
    for (const auto& c : cases) EXPECT_EQ(pacing_delay_ms(c.rate), c.delay) << c.rate;
}

TEST(SearchRequests, SecurityWarningSpan) {
    SearchCriteria c;
    c.ranges = {{*parse_ipv4("10.0.0.0"), *parse_ipv4("10.0.2.232")}}; // 744
    c.ranges.push_back({*parse_ipv4("10.1.0.0"), *parse_ipv4("10.1.1.0")}); // 256: total 1000
    EXPECT_EQ(ranges_span(c), 1000u);
    // Raising the last address of the second range by one lifts the total span from exactly 1000
    // to 1001.
    c.ranges.back().second = *parse_ipv4("10.1.1.1");
    EXPECT_EQ(ranges_span(c), 1001u);
}

} // namespace
} // namespace nw

namespace nw {
namespace {

TEST(SearchEntries, IpEntryRules) {
    struct Case {
        const char* text;
        bool ok;
        bool range;
    } cases[] = {
        {"10.0.0.1", true, false},
        {" 10.0.0.1 ~ 10.0.0.9 ", true, true},
        {"10.0.50.1~10.0.50.100", true, true},
        {"10.0.0.5~10.0.0.5", false, false}, // the lower bound must be strictly below
        {"10.0.0.9~10.0.0.1", false, false},
        {"255.255.255.255", false, false},
        {"10.0.0.1~255.255.255.255", false, false},
        {"10.0.0", false, false},
        {"10.0.0.256", false, false},
        {"", false, false},
        {"~", false, false},
    };
    for (const auto& c : cases) {
        // The range flag is checked only for entries that parsed.
        const auto entry = parse_ip_entry(c.text);
        EXPECT_EQ(entry.has_value(), c.ok) << c.text;
        if (entry) {
            EXPECT_EQ(entry->range, c.range) << c.text;
        }
    }
}

TEST(SearchEntries, MacEntryRules) {
    const auto single = parse_mac_entry("02:11:22:aa:BB:cc");
    ASSERT_TRUE(single);
    // Hex digits are accepted in either case and formatted back in upper case with colons.
    EXPECT_EQ(format_mac(single->from), "02:11:22:AA:BB:CC");
    EXPECT_FALSE(single->range);
    const auto range = parse_mac_entry("02:10:FF:FF:FF:FF~02:11:00:00:00:00");
    ASSERT_TRUE(range);
    EXPECT_TRUE(range->range);
    // Each octet needs exactly two hex digits, there must be six octets, and a tilde must be
    // followed by a second address.
    for (const char* bad : {"02:11:22:33:44", "2:11:22:33:44:55", "02:11:22:33:44:5G", "", "02:11:22:33:44:55~"})
        EXPECT_FALSE(parse_mac_entry(bad)) << bad;
}

} // namespace
} // namespace nw
