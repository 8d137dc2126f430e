// "Advanced Delimiter Settings" (CADVANCEDELIMITER): the new-style packet delimiters of a serial
// port, three rules per direction that can be combined — an interval timeout (fixed, or on the
// serial-to-network side computed by the device from the baud rate), a maximum packet size and
// one or two delimiter characters. The dialog works on a private copy of the page's settings and
// hands it back whole on OK only.
#pragma once

#include "commands/operator.h"
#include "config/port_settings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace nw {

namespace delimiter_flag {
constexpr std::uint16_t timer = 0x1;
constexpr std::uint16_t characters = 0x2;
constexpr std::uint16_t max_bytes = 0x4;
constexpr std::uint16_t set_by_dialog = 0x80; // always added by the dialog
constexpr std::uint16_t automatic_timer = 0x8000; // in the timer word, serial to network only
} // namespace delimiter_flag

constexpr int kDelimiterTimerMax = 30000;
constexpr int kDelimiterMaxBytes = 1452;

// The message of a number out of range, and of a text that is no number.
inline constexpr const char* kIntegerRangeText = "Enter an integer between %d and %d.";
inline constexpr const char* kIntegerText = "Enter an integer.";

// One direction's box as the operator sees it.
struct DelimiterRuleControls {
    bool timer = false;          // "Interval Timeout"
    std::string timer_text;      // "(1-30000)ms"
    bool automatic = false;      // "Auto(calculated by baudrate)" (serial to network only)
    bool manual = false;         // "Manual setting"
    bool timer_edit_enabled = false;
    bool radios_enabled = false; // serial to network only
    bool max_bytes = false;      // "Max. Bytes"
    std::string max_text;
    bool max_edit_enabled = false;
    bool characters = false;     // "Characters"
    std::string characters_text; // "(0x+ASCII Code, Ex. 0x0d or 0x0d0a)"
    bool characters_edit_enabled = false;
};

struct AdvancedDelimiterControls {
    DelimiterRuleControls serial_to_network;
    DelimiterRuleControls network_to_serial;
};

AdvancedDelimiterControls show_advanced_delimiters(const PortSettings& settings);

// The boxes' and radio buttons' effect on what can be edited.
enum class DelimiterClick { timer, automatic, manual, max_bytes, characters };
void advanced_delimiter_click(DelimiterRuleControls& rule, bool serial_to_network, DelimiterClick what);

enum class DelimiterField { timer, max_bytes };
struct DelimiterProblem {
    OperatorText text;
    bool serial_to_network = true;
    DelimiterField field = DelimiterField::timer;
};
inline const OperatorText& problem_text(const DelimiterProblem& p) { return p.text; }

// OK: the numbers are checked first (timers 0 to 30000, maxima 0 to 1452); then both blocks are
// rebuilt from the controls into `settings`. Nothing changes when a number is refused.
std::optional<DelimiterProblem> take_advanced_delimiters(const AdvancedDelimiterControls& controls,
                                                         PortSettings& settings);

// The value of one or two hex digits; 0 for anything else.
std::uint8_t hex_piece(std::string_view piece);

} // namespace nw
