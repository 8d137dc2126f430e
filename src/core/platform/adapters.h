// The workstation's network adapters and their IPv4 addresses, for choosing where discovery binds.
#pragma once

#include <string>
#include <vector>

namespace nw {

struct NicEntry {
    std::string address;     // dotted text, "0.0.0.0" for an adapter without an address
    std::string description; // the adapter's name
};

// Every IPv4 address of every adapter, adapters in interface-index order and each adapter's
// addresses in the order the system lists them, so two calls give the same order. The loopback
// adapter is left out.
std::vector<NicEntry> list_adapter_addresses();

} // namespace nw
