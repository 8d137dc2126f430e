// The SNMP identity of a device (name, location, contact): the limits the dialog and the command
// line hold the texts to, their texts, the write that keeps the texts not given, and "&SNMP...",
// which reads the texts of the focused device, lets the operator change them and writes them to
// that device or to every selected, logged-in one.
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
inline constexpr const char* caption = "Please set the appropriate SNMP settings for this device (%s, %d.%d.%d.%d).";
inline constexpr const char* reading = "Reading the SNMP settings...";
inline constexpr const char* writing = "Writing the SNMP settings...";
// Every text of the family, for the check that each has its translation.
inline constexpr const char* all[] = {name_too_long, location_too_long, contact_too_long, set_failed, set_ok,
                                      caption, reading, writing};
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

// The "SNMP Setting" dialog (CSNMPSettingsDlg): the three texts as typed, and "Apply for all
// selected devices".
struct SnmpAnswer {
    std::string name, location, contact;
    bool apply_to_all = false;
};
enum class SnmpField { none, name, location, contact };
struct SnmpProblem {
    OperatorText text;
    SnmpField field; // the edit the dialog selects and focuses
};
inline const OperatorText& problem_text(const SnmpProblem& p) { return p.text; }

struct SnmpPrompt {
    using Answer = SnmpAnswer;
    static constexpr const char* kTitle = "SNMP Setting";
    std::string model;
    std::string ip; // dotted
    int selected_count = 1; // "Apply for all selected devices" is disabled when 1
    // The texts could be read when the dialog opened. Without them the edits stay empty and OK
    // closes at once: there is nothing to check, and the command writes nothing.
    bool readable = false;
    SnmpAnswer initial;
    // Name, location and contact in that order, each at most kSnmpTextMax bytes.
    std::optional<SnmpProblem> check(const SnmpAnswer& answer) const;
};

// "&SNMP..." is offered for a focused, logged-in device outside the ZEMA family.
bool can_configure_snmp(const DeviceSelection& selection, const ModelCatalog& catalog);

// The command: reads the focused device's texts, shows the dialog, and writes the texts to that
// device, or with "Apply for all selected devices" to every selected logged-in device in list order
// (the others are skipped without a word). A device that does not echo exactly what was sent is
// refused. When the texts could not be read, nothing is written and every device is reported failed.
Report snmp_settings(CommandContext& c);

} // namespace nw
