// The subnet-reachability gate that commands pass before they talk to a device. Until the gate
// learns the workstation's adapters and routes, every device passes.
#pragma once

#include "discovery/device_record.h"
#include "discovery/management_packet.h"

namespace nw {

// Whether the device lies in a subnet of one of the workstation's addresses.
bool same_subnet(const DeviceRecord& device);
// Makes a device in another subnet reachable (a temporary workstation address); true on success.
bool ensure_reachable(const DeviceRecord& device);
// The gate of single-device commands: with a broadcast search (search type 1) a device outside the
// workstation's subnets must be made reachable; other search types let the device pass.
bool pass_reachability_gate(const DeviceRecord& device, SearchType search_type);

} // namespace nw
