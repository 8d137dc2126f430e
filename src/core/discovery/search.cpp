#include "discovery/search.h"

#include <algorithm>

namespace nw {

std::uint32_t pacing_delay_ms(int rate) {
    return static_cast<std::uint32_t>(1000 / std::clamp(rate, kMinRangeRate, kMaxRangeRate));
}

void for_each_range_address(Ipv4 from, Ipv4 to, const std::function<bool(Ipv4)>& visit) {
    std::uint64_t lo = ipv4_host(from), hi = ipv4_host(to);
    if (lo > hi) std::swap(lo, hi);
    // 64-bit counting, so a range ending at 255.255.255.255 ends instead of wrapping to 0.
    for (std::uint64_t v = lo; v <= hi; ++v)
        if (!visit(ipv4_from_host(static_cast<std::uint32_t>(v)))) return;
}

std::uint64_t ranges_span(const SearchCriteria& criteria) {
    std::uint64_t total = 0;
    for (const auto& [from, to] : criteria.ranges) {
        const std::uint32_t a = ipv4_host(from), b = ipv4_host(to);
        total += a > b ? a - b : b - a;
    }
    return total;
}

int send_search_requests(const SearchCriteria& criteria, const SearchSendContext& context) {
    const ManagementPacket request = build_search(context.requester);
    auto cancelled = [&] { return context.cancel != nullptr && context.cancel->load(); };
    switch (criteria.search_type) {
    case 1:
        context.send(request, context.broadcast);
        return 1;
    case 3:
        context.send(request, kLimitedBroadcast);
        return 1;
    case 2: {
        int sent = 0;
        for (Ipv4 single : criteria.singles) {
            context.send(request, single);
            ++sent;
        }
        if (criteria.ranges.empty()) return sent;
        if (context.before_sweep) context.before_sweep();
        const std::uint32_t delay = pacing_delay_ms(criteria.range_rate);
        for (const auto& [from, to] : criteria.ranges) {
            for_each_range_address(from, to, [&](Ipv4 ip) {
                if (cancelled()) return false;
                context.send(request, ip);
                ++sent;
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
