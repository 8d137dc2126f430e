/*
 * Translates the two delimiter blocks of PortSettings (serial to network, network to serial) into
 * dialog controls and back. Block bundles references to one direction's seven fields, so show_rule
 * and take_rule serve both directions alike. show_advanced_delimiters reads from a copy because
 * Block needs non-const references, advanced_delimiter_click keeps the enabled flags in step with
 * clicks, and take_advanced_delimiters checks all four numbers before it rebuilds either block, so
 * a refused number leaves settings untouched.
 */
#include "commands/advanced_delimiter.h"

#include "commands/link_pages.h"

#include <cstdio>

namespace nw {

namespace {

std::string hex_byte(std::uint8_t b) {
    char text[3];
    // "%.2x" gives two lowercase digits, 13 becoming "0d"; the three bytes hold them and the
    // terminator.
    std::snprintf(text, sizeof text, "%.2x", b);
    return text;
}

struct Block {
    std::uint16_t& flags;
    std::uint16_t& timer;
    std::uint8_t& len;
    std::uint8_t& c1;
    std::uint8_t& c2;
    std::uint8_t& spare;
    std::uint16_t& max;
};
Block sn_block(PortSettings& s) {
    return {s.sn_flags, s.sn_timer, s.sn_len, s.sn_char1, s.sn_char2, s.sn_spare, s.sn_max_bytes};
}
Block ns_block(PortSettings& s) {
    return {s.ns_flags, s.ns_timer, s.ns_len, s.ns_char1, s.ns_char2, s.ns_spare, s.ns_max_bytes};
}

DelimiterRuleControls show_rule(const Block& b, bool sn) {
    DelimiterRuleControls r;
    if (b.flags & delimiter_flag::timer) {
        r.timer = true;
        // The low 15 bits hold the milliseconds and the top bit is the automatic flag, so 0x8000 |
        // 500 shows "500".
        r.timer_text = std::to_string(b.timer & 0x7FFF);
        if (sn) {
            r.radios_enabled = true;
            if (b.timer & delimiter_flag::automatic_timer) {
                r.automatic = true;
            } else {
                r.manual = true;
                r.timer_edit_enabled = true;
            }
        } else {
            r.timer_edit_enabled = true;
        }
    }
    if (b.flags & delimiter_flag::characters) {
        // A stored length other than 1 or 2 leaves the Characters box clear even when its flag is
        // set.
        if (b.len == 1 || b.len == 2) {
            r.characters = true;
            r.characters_edit_enabled = true;
            r.characters_text = "0x" + hex_byte(b.c1) + (b.len == 2 ? hex_byte(b.c2) : std::string());
        }
    }
    if (b.flags & delimiter_flag::max_bytes) {
        r.max_bytes = true;
        r.max_edit_enabled = true;
        r.max_text = std::to_string(b.max);
    }
    return r;
}

void take_rule(const DelimiterRuleControls& r, bool sn, const Block& b) {
    // Every field is cleared first and rebuilt from the controls, so a rule whose box is off
    // leaves zeros behind.
    b.flags = delimiter_flag::set_by_dialog;
    b.timer = 0;
    b.len = b.c1 = b.c2 = b.spare = 0;
    b.max = 0;
    if (r.timer) {
        b.flags |= delimiter_flag::timer;
        // Unreadable timer text stores 0; the 15-bit mask keeps the value clear of the automatic
        // bit.
        b.timer = static_cast<std::uint16_t>(typed_number(r.timer_text).value_or(0) & 0x7FFF);
        if (sn && r.automatic) b.timer |= delimiter_flag::automatic_timer;
    }
    const std::string& t = r.characters_text;
    // Needs "0x" and at least two more characters: "0x0d" gives one character, "0x0d0a" gives c1
    // 0x0d and c2 0x0a. Everything after the fourth character goes to hex_piece, so "0x0d0a0"
    // gives c2 0.
    if (r.characters && t.size() > 3 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        b.flags |= delimiter_flag::characters;
        if (t.size() > 4) {
            b.len = 2;
            b.c1 = hex_piece(std::string_view(t).substr(2, 2));
            b.c2 = hex_piece(std::string_view(t).substr(4));
        } else {
            b.len = 1;
            b.c1 = hex_piece(std::string_view(t).substr(2));
        }
    }
    const std::uint32_t max = typed_number(r.max_text).value_or(0);
    // A maximum of zero counts as no rule, so the Max. Bytes flag stays off even when its box is
    // ticked.
    if (r.max_bytes && max != 0) {
        b.flags |= delimiter_flag::max_bytes;
        b.max = static_cast<std::uint16_t>(max);
    }
}

} // namespace

std::uint8_t hex_piece(std::string_view piece) {
    // A non-hex character also gives 0, so the result cannot tell a bad digit from a typed zero.
    if (piece.empty() || piece.size() > 2) return 0;
    unsigned v = 0;
    for (char ch : piece) {
        int d = -1;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        if (d < 0) return 0;
        v = v * 16 + static_cast<unsigned>(d);
    }
    return static_cast<std::uint8_t>(v);
}

AdvancedDelimiterControls show_advanced_delimiters(const PortSettings& settings) {
    PortSettings s = settings;
    return {show_rule(sn_block(s), true), show_rule(ns_block(s), false)};
}

void advanced_delimiter_click(DelimiterRuleControls& r, bool sn, DelimiterClick what) {
    switch (what) {
    case DelimiterClick::timer:
        // On the serial-to-network side with automatic chosen, the edit stays disabled even when
        // the timer box is ticked.
        r.timer_edit_enabled = r.timer && !(sn && r.automatic);
        if (sn) r.radios_enabled = r.timer;
        break;
    case DelimiterClick::automatic:
        r.automatic = true;
        r.manual = false;
        r.timer_edit_enabled = false;
        break;
    case DelimiterClick::manual:
        r.manual = true;
        r.automatic = false;
        // Choosing manual also ticks Interval Timeout, so the enabled edit always belongs to an
        // active rule.
        r.timer = true;
        r.timer_edit_enabled = true;
        break;
    case DelimiterClick::max_bytes:
        r.max_edit_enabled = r.max_bytes;
        break;
    case DelimiterClick::characters:
        r.characters_edit_enabled = r.characters;
        break;
    }
}

std::optional<DelimiterProblem> take_advanced_delimiters(const AdvancedDelimiterControls& c, PortSettings& settings) {
    const struct {
        const std::string& text;
        int max;
        bool sn;
        DelimiterField field;
    } numbers[] = {{c.serial_to_network.timer_text, kDelimiterTimerMax, true, DelimiterField::timer},
                   {c.serial_to_network.max_text, kDelimiterMaxBytes, true, DelimiterField::max_bytes},
                   {c.network_to_serial.timer_text, kDelimiterTimerMax, false, DelimiterField::timer},
                   {c.network_to_serial.max_text, kDelimiterMaxBytes, false, DelimiterField::max_bytes}};
    for (const auto& n : numbers) {
        const auto value = typed_number(n.text);
        // The first bad number in the listed order is returned with its direction and field;
        // take_rule has not run yet.
        if (!value) return DelimiterProblem{OperatorText(kIntegerText), n.sn, n.field};
        if (*value > static_cast<std::uint32_t>(n.max))
            return DelimiterProblem{OperatorText(kIntegerRangeText, {"0", std::to_string(n.max)}), n.sn, n.field};
    }
    take_rule(c.serial_to_network, true, sn_block(settings));
    take_rule(c.network_to_serial, false, ns_block(settings));
    return std::nullopt;
}

} // namespace nw
