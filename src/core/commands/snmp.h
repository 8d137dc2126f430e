// The SNMP identity of a device (name, location, contact): the limits the dialog and the command
// line hold the texts to, their texts, and the write that keeps the texts not given.
#pragma once

#include "commands/command_context.h"
#include "config/config_exchanges.h"

#include <cstddef>
#include <optional>
#include <string>

namespace nw {

namespace snmp_text {
inline constexpr const char* name_too_long = "The characters of SNMP name is too long!";
inline constexpr const char* location_too_long = "The characters of SNMP location is too long!";
inline constexpr const char* contact_too_long = "The characters of SNMP contact is too long!";
inline constexpr const char* set_failed = "Can not successfully set SNMP properties to the device(%s, %d.%d.%d.%d)!";
inline constexpr const char* set_ok = "Set SNMP' properties to devices successfully!";
// Every text of the family, for the check that each has its translation.
inline constexpr const char* all[] = {name_too_long, location_too_long, contact_too_long, set_failed, set_ok};
} // namespace snmp_text

// Each text holds at most this many bytes.
constexpr std::size_t kSnmpTextMax = 16;

// The texts to write; one not given keeps what the device has.
struct SnmpTexts {
    std::optional<std::string> name, location, contact;
    bool any() const { return name || location || contact; }
};

// Nothing when every given text fits; else the text of the first that does not.
std::optional<OperatorText> check_snmp_texts(const SnmpTexts& texts);

struct SnmpWrite {
    Outcome outcome = Outcome::nothing;
    bool read_failed = false; // the failing step was the read of the texts not given
    ExchangeReport report;
};

// Writes the given texts, reading the device's current ones first when some are not given.
// Refused when the device did not echo exactly what was sent.
SnmpWrite write_snmp_texts(const DeviceRecord& device, const SnmpTexts& texts, const ConfigContext& context);

} // namespace nw
