#include "platform/host.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace nw {

namespace {

bool is_loopback(Ipv4 ip) { return ipv4_octets(ip)[0] == 127; }

// An address a request could carry at all.
bool usable(const std::optional<Ipv4>& ip) { return ip && *ip != 0 && *ip != kLimitedBroadcast; }

} // namespace

Ipv4 workstation_address_for(Ipv4 destination, std::optional<Ipv4> bound, const AddressSources& sources) {
    if (usable(bound)) return *bound;
    std::optional<Ipv4> local;
    if (destination == kLimitedBroadcast) {
        if (sources.first_interface) local = sources.first_interface();
    } else if (sources.route_source) {
        local = sources.route_source(destination);
    }
    if (usable(local)) return *local;
    if (sources.host_name) {
        const std::optional<Ipv4> named = sources.host_name();
        if (usable(named) && !is_loopback(*named)) return *named;
    }
    return 0;
}

Ipv4 workstation_address_for(Ipv4 destination, std::optional<Ipv4> bound) {
    return workstation_address_for(destination, bound, system_address_sources());
}

AddressSources system_address_sources() {
    AddressSources s;
    s.route_source = route_source_address;
    // A lambda, because first_interface takes no argument and the interface list must be read at
    // call time, not once here.
    s.first_interface = [] { return first_interface_address(list_interface_addresses()); };
    s.host_name = host_name_address;
    return s;
}

std::optional<Ipv4> route_source_address(Ipv4 destination) {
    // The socket is closed on every path after it opened.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    // Without it the kernel refuses to connect to a subnet's broadcast address.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    to.sin_port = htons(9); // any port: it plays no part in the route
    std::optional<Ipv4> source;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET &&
            local.sin_addr.s_addr != 0)
            source = local.sin_addr.s_addr;
    }
    ::close(fd);
    return source;
}

std::optional<Ipv4> first_interface_address(const std::vector<InterfaceAddress>& addresses) {
    std::vector<InterfaceAddress> ordered = addresses;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const InterfaceAddress& a, const InterfaceAddress& b) { return a.index < b.index; });
    for (const InterfaceAddress& a : ordered) {
        // Both the interface flag and the address are checked, so a 127.x address on a
        // non-loopback interface is still skipped.
        if (!(a.flags & IFF_UP) || (a.flags & IFF_LOOPBACK)) continue;
        if (!usable(a.address) || is_loopback(a.address)) continue;
        return a.address;
    }
    return std::nullopt;
}

std::vector<InterfaceAddress> list_interface_addresses() {
    std::vector<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // getifaddrs also lists IPv6 and link-layer entries and interfaces without an address.
        // Only IPv4 entries are kept, one InterfaceAddress per address.
        if (a->ifa_name == nullptr || a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        InterfaceAddress entry;
        entry.index = ::if_nametoindex(a->ifa_name);
        entry.flags = a->ifa_flags;
        entry.address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
        out.push_back(entry);
    }
    ::freeifaddrs(list);
    return out;
}

std::optional<Ipv4> host_name_address() {
    char name[256] = {};
    // One byte is held back from gethostname so the name stays NUL-terminated even when it is cut
    // short.
    if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // SOCK_DGRAM keeps getaddrinfo from listing each address once per socket type. Only the first
    // result is used, and the caller drops it when it is a loopback address.
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
    const Ipv4 ip = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return ip;
}

} // namespace nw
