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

// The link settings in readable form, beside the raw fields: the mode by name and, as the mode
// and its layout (short, or extended when ext_len is 11, 13 or 2 + 11 x groups; two LANs) have
// them, the local port, the IP filter, the connection limit, the destinations and the UDP
// destination groups.
nlohmann::ordered_json link_json(const PortSettings& s);
// Overlays a "link" object on `s`, in the layout `s` already has (its mode may change with
// "mode"); keys it leaves out keep their values. An error text naming the key, `s` unchanged.
std::string apply_link_json(const nlohmann::json& link, PortSettings& s);
// Whether a "link" object can be applied to a port in either layout (before any port is read):
// an error text when it fits neither.
std::string check_link_json(const nlohmann::json& link);

// The new-style delimiter blocks in readable form: per direction the timer (ms, and whether the
// device computes it from the baud rate), the maximum packet size and the delimiter characters,
// each null when its rule is off.
nlohmann::ordered_json delimiters_json(const PortSettings& s);

} // namespace nw::cli
