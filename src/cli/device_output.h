// The device list as the command-line tool prints it: an aligned text table with the columns of
// the desktop list, or JSON objects keyed by the record's field names.
#pragma once

#include "discovery/device_table.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <ostream>
#include <string>

namespace nw::cli {

// After the asked-for device answered a search, other devices with the same address (or MAC) get
// this long to answer too, so that a --device naming two of them is noticed.
inline constexpr auto kDuplicateGrace = std::chrono::milliseconds(300);

// "MODEL IP (MAC)": a device as messages name it.
std::string describe_device(const DeviceRecord& r);

nlohmann::ordered_json record_to_json(const DeviceRecord& r);
void print_device_table(const DeviceTable& table, bool ascending, std::ostream& out);
void print_device_json(const DeviceTable& table, bool ascending, std::ostream& out);

} // namespace nw::cli
