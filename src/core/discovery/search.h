// The sending half of a search cycle: which OP_SEARCH requests go where, in which order, at what
// pace.
#pragma once

#include "discovery/management_packet.h"
#include "platform/tick.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace nw {

constexpr int kMinRangeRate = 10;
constexpr int kMaxRangeRate = 1000;

// Milliseconds to wait after each request of a range sweep: 1000 / rate, with the rate held to
// 10..1000 requests per second whatever the settings say (so 100 ms down to 1 ms, never a division
// by zero).
std::uint32_t pacing_delay_ms(int rate);

// Calls `visit` for every address from the lower to the upper bound, both included, counting up in
// network byte order (last byte first, carrying into the byte before). Reversed bounds cover the
// same addresses. Stops early when `visit` returns false.
void for_each_range_address(Ipv4 from, Ipv4 to, const std::function<bool(Ipv4)>& visit);

// Number of addresses the ranges cover together, as the IP search dialog counts them for its
// warning: the sum of (upper - lower) over the ranges.
std::uint64_t ranges_span(const SearchCriteria& criteria);

// Above this span the operator is warned before a sweep goes out.
constexpr std::uint64_t kRangeWarningSpan = 1000;
inline constexpr const char* kRangeWarningText =
    "Issuing transmission of a range of unicast packets might  involve some security detection!";

// Number of requests an IP search sends: the single addresses plus every address of each range,
// bounds included. 64 bits wide: the ranges together may cover more than 2^32 addresses.
std::uint64_t search_request_count(const SearchCriteria& criteria);

// One entry of an IP address list: a single address, or a range written as two dotted addresses
// joined by "~". Spaces are removed first; a range needs both bounds and the lower strictly below
// the upper; 255.255.255.255 is not an address here (it would be a broadcast).
struct IpEntry {
    Ipv4 from = 0;
    Ipv4 to = 0;
    bool range = false;
};
std::optional<IpEntry> parse_ip_entry(std::string_view text);

// A MAC list entry or "FROM~TO" range; each side six two-digit hexadecimal bytes joined by ":".
struct MacEntry {
    MacAddress from{};
    MacAddress to{};
    bool range = false;
};
std::optional<MacEntry> parse_mac_entry(std::string_view text);

using PacketSendFn = std::function<void(const ManagementPacket&, Ipv4 destination)>;

struct SearchSendContext {
    Ipv4 broadcast = kLimitedBroadcast; // BROADCASTADDRESS
    std::function<Ipv4(Ipv4 destination)> requester; // the workstation address for a request; 0 without
    PacketSendFn send;
    Sleeper sleep;                      // pacing of range sweeps
    std::function<void()> before_sweep; // lets replies in while the sweep runs
    const std::atomic<bool>* cancel = nullptr;
    std::function<void(std::uint64_t sent, std::uint64_t total)> progress; // after each request
};

// The requests of one cycle by search type: 1 one broadcast, 2 each single address in stored
// order and then every address of each range, 3 one limited broadcast; any other type sends
// nothing. Returns the number of requests sent.
std::uint64_t send_search_requests(const SearchCriteria& criteria, const SearchSendContext& context);

} // namespace nw
