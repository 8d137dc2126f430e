// PortSettings and DeviceInfo as JSON: one key per field, named as the field. Addresses are dotted
// text, texts are strings, `ext` is the hex of its first ext_len bytes.
#pragma once

#include "config/port_settings.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace nw::cli {

// The text of a settings file: a regular file of at most 1 MiB; nothing when it is not one or
// cannot be read.
std::optional<std::string> read_small_file(const std::string& path);

nlohmann::ordered_json port_settings_json(const PortSettings& s);
// Overlays the keys of `doc` on `s`. Returns an error text (naming the key) for an unknown key, a
// value of the wrong kind or out of range; `s` is then unchanged.
std::string apply_port_settings_json(const nlohmann::json& doc, PortSettings& s);

nlohmann::ordered_json device_info_json(const DeviceInfo& info);

} // namespace nw::cli
