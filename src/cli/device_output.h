// The device list as the command-line tool prints it: an aligned text table with the columns of
// the desktop list, or JSON objects keyed by the record's field names.
#pragma once

#include "discovery/device_table.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace nw::cli {

nlohmann::json record_to_json(const DeviceRecord& r);
void print_device_table(const DeviceTable& table, bool ascending, std::ostream& out);
void print_device_json(const DeviceTable& table, bool ascending, std::ostream& out);

} // namespace nw::cli
