// One page of the COM port settings sheet: the three page templates (the large page of the Lu
// family, the medium page of the ZEMA family, the page of every other type), the controls of a page
// as plain values, the value ↔ control mapping, the edit filters, and taking the controls back into
// a port's settings. The link mode part of a page holds the link mode pages of link_pages.h.
#pragma once

#include "commands/link_pages.h"
#include "config/port_settings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nw {

enum class PageTemplate {
    large,  // Lu family: both delimiter directions, link mode pages in the page, apply to all ports
    medium, // ZEMA family: alias, "Ethernet:", keep serial buffer, link mode pages from "O&ption..."
    other,  // every other type: as the medium page without "Ethernet:", link mode pages in the page
};

// What a template offers. Choices are listed by the value they stand for.
struct PageLayout {
    PageTemplate kind;
    std::vector<std::uint32_t> bauds;
    std::uint32_t hidden_baud = 0;        // a choice that exists but is not shown (0: none)
    std::vector<std::uint8_t> data_bits;  // values as stored: 9 "5 bits", 10 "6 bits", 7, 8
    bool two_delimiter_groups = false;    // one group per direction, each with "Enable"
    bool alias = false;                   // "Alias name:"
    bool keep_buffer = false;             // "Keep serial buffer:"
    bool ethernet = false;                // "Ethernet:" (1 to 2)
    bool embedded_link_pages = false;     // else "O&ption..." opens them
    bool apply_to_all_ports = false;      // "Apply to all serial ports"
    int timer_min = 0;                    // the delimiter timer's lowest value
    bool extended_link = false;           // the Tarvik link mode pages (Lu family)
};
const PageLayout& page_layout(PageTemplate kind);
PageTemplate template_for_type(std::string_view config_type);

// The labels of the data-bits choices: "5 bits" stands for 9, "6 bits" for 10.
int data_bits_label(std::uint8_t value);

constexpr int kTimerMax = 30000;
constexpr std::size_t kAliasMax = 6;
constexpr std::size_t kCharactersTextMax = 6;

// The edit filters. Timer edits, on losing the focus: above 30000 becomes 30000, below `minimum`
// becomes `minimum`. Characters edits, on every change: at most 6 characters in the form "0x" and hex
// digits (a wrong first character becomes '0', a wrong second 'x', any later non-hex digit '0').
// The alias: at most 6 bytes, as the device keeps it (a letter of several bytes is not cut).
std::string filter_timer_text(std::string_view text, int minimum);
std::string filter_characters_text(std::string_view text);
std::string filter_alias_text(std::string_view text);

// One delimiter group: the left one holds the serial-to-network fields, the Lu page's right one the
// network-to-serial fields.
struct DelimiterGroupControls {
    bool enable = true; // "Enable" (Lu page)
    enum class Choice { none, timer, characters } choice = Choice::none;
    std::string timer;
    std::string characters;
    bool enabled = true; // the group's controls can be used
};

struct SerialControls {
    // The checked choice of each group, by value; nothing checked: none.
    std::optional<std::uint8_t> type;
    std::optional<std::uint32_t> baud;
    std::optional<std::uint8_t> data_bits;
    std::optional<std::uint8_t> stop_bits;
    std::optional<std::uint8_t> parity;
    std::optional<std::uint8_t> flow_control;
    std::optional<std::uint8_t> keep_serial_buffer;
    bool hardware_flow_enabled = true;
    std::string alias;
    std::string ethernet;
    std::array<DelimiterGroupControls, 2> groups;
    bool advanced_enabled = false; // "Advanced Delimiter Settings"
    bool apply_enabled = false;    // both "Apply to all serial ports" buttons
};

// The controls of a page with no settings: nothing chosen, "Apply to all serial ports" off.
SerialControls empty_serial_controls(const PageLayout& layout);
// The settings' values by the mapping table; a value without a control leaves its group unchosen.
SerialControls show_serial(const PortSettings& s, const PageLayout& layout);
// RS232 lets hardware flow control be chosen; RS485 and RS422 do not (a chosen one becomes None).
void choose_port_type(SerialControls& c, std::uint8_t type);
// The "Enable" box of a Lu delimiter group.
void enable_delimiter_group(SerialControls& c, int group, bool on);

// Takes the serial part of the controls into `s`: a group with nothing chosen leaves its field
// as it is, and so does a control the template does not have.
void take_serial(const SerialControls& c, const PageLayout& layout, PortSettings& s);

// The old-style delimiter value of a "Characters" text: kind 3 with two bytes for more than four
// characters, else kind 2 with the high byte only.
struct OldDelimiter {
    std::uint8_t kind;
    std::uint16_t value;
};
OldDelimiter characters_delimiter(std::string_view text);

// The link part of a page: the chosen mode and the link mode pages created so far.
struct LinkControls {
    std::uint8_t mode = 0; // the checked radio: 1 TCP server, 2 TCP client, 3 UDP; 0 none
    std::optional<TcpServerControls> server;
    std::optional<TcpClientControls> client;
    std::optional<UdpControls> udp;
    std::optional<UdpTarvikControls> udp_extended;
};

struct PageControls {
    SerialControls serial;
    LinkControls link;
};

// The copy a link mode edits: 0 TCP server, 1 TCP client, 2 UDP (modes 3, 4 and any other).
int mode_copy_index(std::uint8_t link_mode);
// The radio button of a link mode: 1, 2 or 3 (for 3 and 4); 0 for a mode without one.
std::uint8_t mode_radio(std::uint8_t link_mode);

} // namespace nw
