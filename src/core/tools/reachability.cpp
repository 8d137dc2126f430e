#include "tools/reachability.h"

namespace nw {

bool same_subnet(const DeviceRecord&) { return true; }

bool ensure_reachable(const DeviceRecord&) { return true; }

bool pass_reachability_gate(const DeviceRecord& device, SearchType search_type) {
    if (search_type != SearchType::broadcast || same_subnet(device)) return true;
    return ensure_reachable(device);
}

} // namespace nw
