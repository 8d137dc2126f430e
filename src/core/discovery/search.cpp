/*
 * Turns search input into requests. parse_ip_entry and parse_mac_entry check typed single
 * addresses and ranges, and the counters size a search. send_search_requests sends build_search
 * datagrams through the SearchSendContext callbacks, which supply the requester address, progress,
 * pacing sleep and cancellation.
 */
#include "discovery/search.h"

#include <algorithm>
#include <string>

namespace nw {

std::uint32_t pacing_delay_ms(int rate) {
    // Example: rate 10 gives 100 ms between range requests. Rates outside
    // kMinRangeRate..kMaxRangeRate are clamped first.
    return static_cast<std::uint32_t>(1000 / std::clamp(rate, kMinRangeRate, kMaxRangeRate));
}

void for_each_range_address(Ipv4 from, Ipv4 to, const std::function<bool(Ipv4)>& visit) {
    std::uint64_t lo = ipv4_host(from), hi = ipv4_host(to);
    // Both ends are inclusive and either order works. The walk stops as soon as visit returns
    // false.
    if (lo > hi) std::swap(lo, hi);
    // 64-bit counting, so a range ending at 255.255.255.255 ends instead of wrapping to 0.
    for (std::uint64_t v = lo; v <= hi; ++v)
        if (!visit(ipv4_from_host(static_cast<std::uint32_t>(v)))) return;
}

namespace {

std::optional<Ipv4> parse_search_address(std::string_view text) {
    const auto ip = parse_ipv4(text);
    // The limited broadcast address is refused as a search target, both alone and as a range end.
    if (!ip || *ip == kLimitedBroadcast) return std::nullopt;
    return ip;
}

// Strict: exactly six parts of two hexadecimal digits.
std::optional<MacAddress> parse_full_mac(std::string_view text) {
    if (text.size() != 17) return std::nullopt;
    return parse_mac(text);
}

} // namespace

std::optional<IpEntry> parse_ip_entry(std::string_view text) {
    std::string compact;
    for (char ch : text)
        if (ch != ' ') compact += ch;
    const std::size_t tilde = compact.find('~');
    IpEntry entry;
    if (tilde == std::string::npos) {
        const auto ip = parse_search_address(compact);
        if (!ip) return std::nullopt;
        entry.from = entry.to = *ip;
        return entry;
    }
    const auto from = parse_search_address(std::string_view(compact).substr(0, tilde));
    const auto to = parse_search_address(std::string_view(compact).substr(tilde + 1));
    // A range needs from strictly below to, so equal or reversed ends are refused. MAC ranges, by
    // contrast, have their order left unchecked.
    if (!from || !to || ipv4_host(*from) >= ipv4_host(*to)) return std::nullopt;
    entry.from = *from;
    entry.to = *to;
    entry.range = true;
    return entry;
}

std::optional<MacEntry> parse_mac_entry(std::string_view text) {
    MacEntry entry;
    const std::size_t tilde = text.find('~');
    if (tilde == std::string_view::npos) {
        const auto mac = parse_full_mac(text);
        if (!mac) return std::nullopt;
        entry.from = entry.to = *mac;
        return entry;
    }
    const auto from = parse_full_mac(text.substr(0, tilde));
    const auto to = parse_full_mac(text.substr(tilde + 1));
    if (!from || !to) return std::nullopt;
    entry.from = *from;
    entry.to = *to;
    entry.range = true;
    return entry;
}

std::uint64_t ranges_span(const SearchCriteria& criteria) {
    std::uint64_t total = 0;
    for (const auto& [from, to] : criteria.ranges) {
        const std::uint32_t a = ipv4_host(from), b = ipv4_host(to);
        total += a > b ? a - b : b - a;
    }
    return total;
}

std::uint64_t search_request_count(const SearchCriteria& criteria) {
    std::uint64_t total = criteria.singles.size();
    for (const auto& [from, to] : criteria.ranges) {
        const std::uint32_t a = ipv4_host(from), b = ipv4_host(to);
        total += (a > b ? a - b : b - a) + 1ull;
    }
    return total;
}

std::uint64_t send_search_requests(const SearchCriteria& criteria, const SearchSendContext& context) {
    // Each request carries the address it leaves from, which depends on where it goes.
    auto send = [&](Ipv4 to) { context.send(build_search(context.requester ? context.requester(to) : 0), to); };
    auto cancelled = [&] { return context.cancel != nullptr && context.cancel->load(); };
    switch (criteria.search_type) {
    case SearchType::broadcast:
        send(context.broadcast);
        return 1;
    case SearchType::mac:
        // A MAC search sends one limited broadcast, and passes_search_filter applies the MAC lists
        // to the replies.
        send(kLimitedBroadcast);
        return 1;
    case SearchType::ip: {
        // A sweep of the whole address space is 2^32 requests: the counters are 64 bits wide.
        std::uint64_t sent = 0;
        const std::uint64_t total = search_request_count(criteria);
        auto report = [&] {
            if (context.progress) context.progress(sent, total);
        };
        // Single addresses are sent without pacing and without checking cancel.
        for (Ipv4 single : criteria.singles) {
            send(single);
            ++sent;
            report();
        }
        if (criteria.ranges.empty()) return sent;
        if (context.before_sweep) context.before_sweep();
        const std::uint32_t delay = pacing_delay_ms(criteria.range_rate);
        for (const auto& [from, to] : criteria.ranges) {
            for_each_range_address(from, to, [&](Ipv4 ip) {
                // Cancel is checked before each range address and again between ranges, so a
                // cancelled sweep returns the count actually sent.
                if (cancelled()) return false;
                send(ip);
                ++sent;
                report();
                if (context.sleep) context.sleep(delay);
                return true;
            });
            if (cancelled()) break;
        }
        return sent;
    }
    default:
        return 0;
    }
}

} // namespace nw
