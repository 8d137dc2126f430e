// The workstation's interfaces, routes, addresses and neighbour entries through netlink
// (libnl-route-3). Failures go to the "tools" log; callers get an empty answer or an error code.
#pragma once

#include "common/address.h"

#include <optional>
#include <string>
#include <vector>

namespace nw {

struct NetlinkAddress {
    Ipv4 address = 0;
    int prefix = 0;
};

struct NetlinkInterface {
    unsigned index = 0;
    std::string name;
    MacAddress mac = {};
    bool loopback = false;
    std::vector<NetlinkAddress> addresses; // IPv4 only, in the kernel's order
};

// Every interface with its IPv4 addresses; nothing when netlink cannot be read.
std::optional<std::vector<NetlinkInterface>> netlink_interfaces();
// The output interface of the kernel's route to `destination` (RTM_GETROUTE); nothing without one.
std::optional<unsigned> netlink_route_interface(Ipv4 destination);

enum class NetlinkChange { done, exists, not_permitted, failed };
// Adds `address`/`prefix` with its subnet's broadcast address to the interface.
NetlinkChange netlink_add_address(unsigned index, Ipv4 address, int prefix);
NetlinkChange netlink_remove_address(unsigned index, Ipv4 address, int prefix);
// Deletes the neighbour (ARP cache) entry of `address` on the interface.
NetlinkChange netlink_forget_neighbour(unsigned index, Ipv4 address);

// The mask of a prefix length, network order.
Ipv4 prefix_mask(int prefix);

} // namespace nw
