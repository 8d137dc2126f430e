#pragma once

#include <cstdint>

namespace nw {

// The first IPv4 address (network order) that this host's own name resolves to; 0 when it does
// not resolve. Written into search requests as the requester.
std::uint32_t workstation_address();

} // namespace nw
