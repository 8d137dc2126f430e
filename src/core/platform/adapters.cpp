#include "platform/adapters.h"

#include "common/address.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <map>

namespace nw {

std::vector<NicEntry> list_adapter_addresses() {
    ifaddrs* list = nullptr;
    // A failing getifaddrs gives an empty list rather than an error.
    if (::getifaddrs(&list) != 0) return {};
    struct Adapter {
        std::string name;
        std::vector<std::string> addresses;
    };
    std::map<unsigned, Adapter> by_index; // ordered by interface index
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_name == nullptr || (a->ifa_flags & IFF_LOOPBACK)) continue;
        const unsigned index = ::if_nametoindex(a->ifa_name);
        Adapter& adapter = by_index[index];
        // The name is recorded for every entry, not only for IPv4 ones, so an adapter listed only
        // with other address families still appears.
        adapter.name = a->ifa_name;
        if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            adapter.addresses.push_back(format_ipv4(in->sin_addr.s_addr));
        }
    }
    ::freeifaddrs(list);
    std::vector<NicEntry> entries;
    for (auto& [index, adapter] : by_index) {
        if (adapter.addresses.empty()) adapter.addresses.push_back("0.0.0.0");
        for (const std::string& address : adapter.addresses) entries.push_back({address, adapter.name});
    }
    return entries;
}

} // namespace nw
