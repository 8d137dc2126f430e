// The workstation's own IPv4 address as a request should carry it (the "requester" field of search
// and network-set requests). Devices may use it to answer or to judge where the request came from,
// so it must be an address the datagram could really have left from: never a loopback address a
// host name happens to resolve to on most Linux systems.
#pragma once

#include "common/address.h"

#include <functional>
#include <optional>
#include <vector>

namespace nw {

// Where the choice looks for an address; each answers nothing when it has no answer. The system
// ones are below; tests give their own.
struct AddressSources {
    // The local address the kernel's route to the destination leaves from.
    std::function<std::optional<Ipv4>(Ipv4 destination)> route_source;
    // The first IPv4 address of an interface that is up and not the loopback.
    std::function<std::optional<Ipv4>()> first_interface;
    // The first IPv4 address the host's own name resolves to.
    std::function<std::optional<Ipv4>()> host_name;
};

// The address written into a request to `destination`, in this order:
//   1. `bound`, the adapter address discovery is bound to, when there is one (not 0.0.0.0);
//   2. for the limited broadcast 255.255.255.255 (which follows no route of its own) the first
//      interface address; for any other destination the source address of the route to it;
//   3. the host name's address, only when it is not a loopback address;
//   4. 0.0.0.0 when none of them answers.
Ipv4 workstation_address_for(Ipv4 destination, std::optional<Ipv4> bound, const AddressSources& sources);
// The same over this system's routing table, interfaces and host name.
Ipv4 workstation_address_for(Ipv4 destination, std::optional<Ipv4> bound);

AddressSources system_address_sources();

// Asks the kernel which source address a datagram to `destination` would leave with: connect()
// on a UDP socket only looks the route up, it sends nothing. Nothing when there is no route.
std::optional<Ipv4> route_source_address(Ipv4 destination);

// One IPv4 address of one interface, as the system lists them.
struct InterfaceAddress {
    unsigned index = 0;  // interface index
    unsigned flags = 0;  // IFF_* flags
    Ipv4 address = 0;
};
// The first address, in interface-index order and then listing order, of an interface that is up,
// not the loopback, and not itself a loopback or unset address.
std::optional<Ipv4> first_interface_address(const std::vector<InterfaceAddress>& addresses);
// Every IPv4 address of every interface, from getifaddrs.
std::vector<InterfaceAddress> list_interface_addresses();

// The first IPv4 address this host's own name resolves to; nothing when it does not resolve.
std::optional<Ipv4> host_name_address();

} // namespace nw
