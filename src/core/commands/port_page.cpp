/*
 * Maps a port's stored serial settings to the controls of a settings page and back. Three fixed
 * layouts say what each page template offers. show_serial fills SerialControls from PortSettings
 * through a layout, edits pass through the filter functions, choose_port_type and
 * enable_delimiter_group, and take_serial writes the controls back. take_serial leaves a field as
 * it is when its control is unchosen or the layout lacks it. A delimiter group is stored as a kind
 * and a value: 1 is a timer, 2 and 3 are one or two character bytes, and 4 is a disabled group.
 */
#include "commands/port_page.h"

#include "commands/advanced_delimiter.h"
#include "common/fixed_text.h"
#include "config/config_types.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace nw {

namespace {

// In field order: 13 bauds plus hidden 576000, stored data bits 9, 10, 7, 8, two delimiter groups,
// no alias, keep buffer or Ethernet, embedded link pages, apply to all ports, timer minimum 10,
// extended link pages.
const PageLayout kLarge{PageTemplate::large,
                          {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600},
                          576000,
                          {9, 10, 7, 8},
                          true,
                          false,
                          false,
                          false,
                          true,
                          true,
                          10,
                          true};
// Alias, keep buffer and Ethernet, link pages not embedded, no apply to all ports, timer minimum
// 0.
const PageLayout kMedium{PageTemplate::medium,
                           {600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200},
                           0,
                           {7, 8},
                           false,
                           true,
                           true,
                           true,
                           false,
                           false,
                           0,
                           false};
// Same as the medium layout except no Ethernet control and embedded link pages.
const PageLayout kOther{PageTemplate::other,
                          {600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200},
                          0,
                          {7, 8},
                          false,
                          true,
                          true,
                          false,
                          true,
                          false,
                          0,
                          false};

// Returns the listed value equal to the stored one, so an unknown stored value leaves the radio
// group unchecked.
template <class T, class V> std::optional<T> choice(V value, std::initializer_list<T> values) {
    for (T v : values)
        if (static_cast<V>(v) == value) return v;
    return std::nullopt;
}

// Two lowercase hex digits of the low byte: 0x0D gives "0d".
std::string hex2(unsigned b) {
    char text[3];
    std::snprintf(text, sizeof text, "%.2x", b & 0xFF);
    return text;
}

bool is_hex(char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; }

// A number as the timer edit holds it, clamped to the timer's range.
std::uint16_t timer_value(std::string_view text, int minimum) {
    // A text typed_number cannot read counts as 0 and so becomes the minimum.
    const std::uint32_t v = typed_number(text).value_or(0);
    return static_cast<std::uint16_t>(std::clamp<std::uint32_t>(v, static_cast<std::uint32_t>(minimum), kTimerMax));
}

// Leading digits of a text as a number (an edit that holds more than digits is read this far).
std::uint32_t leading_number(std::string_view text) {
    std::uint32_t v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') break;
        // The cap at 0xFFFFFF on each step keeps a long digit run from overflowing; "12ab" reads
        // as 12.
        v = std::min<std::uint32_t>(v * 10 + static_cast<std::uint32_t>(ch - '0'), 0xFFFFFF);
    }
    return v;
}

// Each character that is not a hex digit counts as 0; a piece of more than two characters is 0.
std::uint8_t old_piece(std::string_view piece) {
    // Each character takes one hex digit place, so a non-hex character still shifts the digit
    // before it.
    if (piece.size() > 2) return 0;
    unsigned v = 0;
    for (char ch : piece) v = v * 16 + (is_hex(ch) ? static_cast<unsigned>(hex_piece(std::string_view(&ch, 1))) : 0u);
    return static_cast<std::uint8_t>(v);
}

// Kind 1 shows the timer value; kind 2 shows the high byte (0x0D00 gives "0x0d"), kind 3 both
// bytes (0x0D0A gives "0x0d0a"); kind 4 unticks Enable and greys the group. Other kinds leave the
// controls untouched.
void show_group(DelimiterGroupControls& g, std::uint8_t kind, std::uint16_t value) {
    switch (kind) {
    case 1:
        g.choice = DelimiterGroupControls::Choice::timer;
        g.timer = std::to_string(value);
        break;
    case 2:
        g.choice = DelimiterGroupControls::Choice::characters;
        g.characters = "0x" + hex2(value >> 8);
        break;
    case 3:
        g.choice = DelimiterGroupControls::Choice::characters;
        g.characters = "0x" + hex2(value >> 8) + hex2(value);
        break;
    case 4:
        g.enable = false;
        g.enabled = false;
        g.timer = std::to_string(value);
        break;
    default:
        break;
    }
}

void take_group(const DelimiterGroupControls& g, bool has_enable, int timer_min, std::uint8_t& kind,
                std::uint16_t& value) {
    // With an Enable box, unticked stores kind 4 and keeps the old value; ticked starts from 0,
    // which stays if no choice is checked. Without the box a stored kind 4 is kept.
    if (has_enable) kind = g.enable ? 0 : 4;
    if (kind == 4) return;
    if (g.choice == DelimiterGroupControls::Choice::timer) {
        kind = 1;
        value = timer_value(g.timer, timer_min);
    } else if (g.choice == DelimiterGroupControls::Choice::characters) {
        const OldDelimiter d = characters_delimiter(g.characters);
        kind = d.kind;
        value = d.value;
    }
}

} // namespace

const PageLayout& page_layout(PageTemplate kind) {
    switch (kind) {
    case PageTemplate::large:
        return kLarge;
    case PageTemplate::medium:
        return kMedium;
    case PageTemplate::other:
        break;
    }
    // other, and any value outside the enum, get the other layout.
    return kOther;
}

PageTemplate template_for_type(std::string_view type) {
    // The Lu family is tested before ZEMA.
    if (is_lu_family(type)) return PageTemplate::large;
    if (is_zema_family(type)) return PageTemplate::medium;
    return PageTemplate::other;
}

int data_bits_label(std::uint8_t value) {
    switch (value) {
    case 9:
        return 5;
    case 10:
        return 6;
    default:
        return value;
    }
}

std::string filter_timer_text(std::string_view text, int minimum) {
    // "45000" becomes "30000"; a text with no leading digit becomes the minimum.
    return std::to_string(std::clamp<std::uint32_t>(leading_number(text), static_cast<std::uint32_t>(minimum), kTimerMax));
}

std::string filter_characters_text(std::string_view text) {
    // The text is cut to six characters, then each position is forced: "1x0g" becomes "0x00".
    std::string t(text.substr(0, kCharactersTextMax));
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i == 0 && t[i] != '0') t[i] = '0';
        else if (i == 1 && t[i] != 'x' && t[i] != 'X') t[i] = 'x';
        else if (i > 1 && !is_hex(t[i])) t[i] = '0';
    }
    return t;
}

std::string filter_alias_text(std::string_view text) {
    // The device keeps six bytes; a letter written in several bytes is kept whole or not at all.
    std::size_t at = std::min(text.size(), kAliasMax);
    // When the text was cut, steps back over UTF-8 continuation bytes (10xxxxxx): in "abcdeé" the
    // cut at 6 falls inside é, so only "abcde" is kept.
    if (at < text.size())
        while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return std::string(text.substr(0, at));
}

// Skips the "0x" prefix. More than four characters read positions 2 to 3 and 4 to 5 as two bytes
// ("0x0d0a"); otherwise whatever follows "0x" becomes the high byte. A piece past the end is empty
// and reads as 0.
OldDelimiter characters_delimiter(std::string_view text) {
    const auto piece = [&](std::size_t at, std::size_t n) {
        return at < text.size() ? text.substr(at, n) : std::string_view();
    };
    if (text.size() > 4)
        return {3, static_cast<std::uint16_t>((old_piece(piece(2, 2)) << 8) | old_piece(piece(4, 2)))};
    return {2, static_cast<std::uint16_t>(old_piece(piece(2, std::string_view::npos)) << 8)};
}

// The layout is ignored; every choice stays unchosen and apply_enabled stays false.
SerialControls empty_serial_controls(const PageLayout&) { return SerialControls{}; }

SerialControls show_serial(const PortSettings& s, const PageLayout& layout) {
    SerialControls c;
    c.type = choice<std::uint8_t>(s.type, {1, 2, 3});
    // Only type 1 lets hardware flow be chosen.
    c.hardware_flow_enabled = s.type == 1;
    // A baud is shown only if the layout lists it or it is the layout's hidden baud.
    if (std::find(layout.bauds.begin(), layout.bauds.end(), s.baud) != layout.bauds.end() ||
        (layout.hidden_baud != 0 && s.baud == layout.hidden_baud))
        c.baud = s.baud;
    if (std::find(layout.data_bits.begin(), layout.data_bits.end(), s.data_bits) != layout.data_bits.end())
        c.data_bits = s.data_bits;
    c.stop_bits = choice<std::uint8_t>(s.stop_bits, {1, 2});
    c.parity = choice<std::uint8_t>(s.parity, {1, 2, 3, 4, 5});
    c.flow_control = choice<std::uint8_t>(s.flow_control, {1, 2, 3});
    if (layout.keep_buffer) c.keep_serial_buffer = choice<std::uint8_t>(s.keep_serial_buffer, {1, 2});
    if (layout.alias) c.alias = filter_alias_text(bounded_text(s.alias, sizeof s.alias));
    if (layout.ethernet) c.ethernet = std::to_string(s.lan_port);
    c.apply_enabled = true;
    // With the new delimiter set, both groups are greyed and the stored old delimiter is not
    // shown.
    if (s.new_delimiter == 1) {
        c.advanced_enabled = true;
        for (auto& g : c.groups) g.enabled = false;
    } else {
        c.advanced_enabled = false;
        show_group(c.groups[0], s.sn_delim_kind, s.sn_delim_value);
        if (layout.two_delimiter_groups) show_group(c.groups[1], s.ns_delim_kind, s.ns_delim_value);
    }
    return c;
}

void choose_port_type(SerialControls& c, std::uint8_t type) {
    c.type = type;
    c.hardware_flow_enabled = type == 1;
    // Flow control 3 is only allowed with type 1; for other types it becomes 1.
    if (type != 1 && c.flow_control == 3) c.flow_control = 1;
}

void enable_delimiter_group(SerialControls& c, int group, bool on) {
    // Only groups 0 and 1 exist; any other index is ignored.
    if (group < 0 || group > 1) return;
    c.groups[static_cast<std::size_t>(group)].enable = on;
    c.groups[static_cast<std::size_t>(group)].enabled = on;
}

void take_serial(const SerialControls& c, const PageLayout& layout, PortSettings& s) {
    if (c.type) s.type = *c.type;
    if (c.baud) s.baud = *c.baud;
    if (c.data_bits) s.data_bits = *c.data_bits;
    if (c.stop_bits) s.stop_bits = *c.stop_bits;
    if (c.parity) s.parity = *c.parity;
    // Groups are written back only when the new delimiter is off, which matches show_serial
    // greying them otherwise.
    if (s.new_delimiter != 1) {
        // The first group has an Enable box only on a two-group page; the second always does.
        take_group(c.groups[0], layout.two_delimiter_groups, layout.timer_min, s.sn_delim_kind, s.sn_delim_value);
        if (layout.two_delimiter_groups)
            take_group(c.groups[1], true, layout.timer_min, s.ns_delim_kind, s.ns_delim_value);
    }
    if (c.flow_control) s.flow_control = *c.flow_control;
    // A page without the control leaves the device's value alone.
    if (layout.keep_buffer) s.keep_serial_buffer = c.keep_serial_buffer == std::uint8_t{1} ? 1 : 2;
    if (layout.alias) put_bounded_text(s.alias, sizeof s.alias, filter_alias_text(c.alias));
    if (layout.ethernet) {
        const std::uint32_t n = leading_number(c.ethernet);
        // No digits or 0 stores 1; anything above 2 stores 2.
        s.lan_port = static_cast<std::uint8_t>(n == 0 ? 1 : std::min<std::uint32_t>(n, 2));
    }
}

// TCP server uses copy 0, TCP client copy 1, and every other mode copy 2.
int mode_copy_index(std::uint8_t link_mode) {
    if (link_mode == link_mode::tcp_server) return 0;
    if (link_mode == link_mode::tcp_client) return 1;
    return 2;
}

std::uint8_t mode_radio(std::uint8_t link_mode) {
    // udp_two_lan shares the UDP radio; an unknown mode checks none.
    if (link_mode == link_mode::tcp_server || link_mode == link_mode::tcp_client) return link_mode;
    if (link_mode == link_mode::udp || link_mode == link_mode::udp_two_lan) return link_mode::udp;
    return 0;
}

} // namespace nw
