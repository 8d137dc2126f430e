/*
 * Turns one PortSettings into the pieces of a PortSummary, one line per field and a list of lines
 * for the link mode. Every number goes in as a decimal string argument of a format text, so each
 * format stays a text of its own. choice picks fixed names by a 1-based code. The delimiter
 * helpers and link_lines read either the fixed fields or, for the Lu family, the bytes in ext when
 * ext_len is long enough; shorter ext data falls back to the fixed fields.
 */
#include "commands/port_summary.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace nw {

namespace {

std::string num(long long v) { return std::to_string(v); }

// Keeps only the low byte and prints it as two lowercase hex digits, e.g. 0x1A3 gives "a3";
// callers shift first to reach the high byte.
std::string hex2(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%.2x", v & 0xFFu);
    return text;
}

// Little-endian: bytes {0x50, 0x00} give 80.
std::uint16_t u16_at(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Little-endian, like u16_at: byte 0 is the lowest.
std::uint32_t u32_at(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Four address bytes as they stand (network order), as the four arguments of an address text.
std::vector<std::string> ip_at(const std::uint8_t* p) { return {num(p[0]), num(p[1]), num(p[2]), num(p[3])}; }
// Takes the value's four bytes in the order they lie in memory, not its numeric order.
std::vector<std::string> ip_of(Ipv4 ip) {
    std::uint8_t b[4];
    std::memcpy(b, &ip, 4);
    return ip_at(b);
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const char* on_off(bool on) { return on ? summary_text::enabled : summary_text::disabled; }

// Codes are 1-based: value 2 with {"RS232", "RS485", "RS422"} gives "RS485"; 0 or a value past the
// list gives an empty line.
SummaryLine choice(unsigned value, std::initializer_list<const char*> texts) {
    unsigned n = 1;
    for (const char* t : texts) {
        if (n++ == value) return {OperatorText(t)};
    }
    return {};
}

// The new-style delimiter of one direction: timer (or AUTO), characters, maximum bytes.
SummaryLine delimiter_block(std::uint16_t flags, std::uint16_t timer, std::uint8_t len, std::uint8_t c1,
                            std::uint8_t c2, std::uint16_t max_bytes, bool auto_shown) {
    SummaryLine line;
    // With auto_shown, bit 15 of the timer shows AUTO even when flag bit 0 is clear; otherwise
    // only the low 15 bits show, so 0x8064 prints "100 ms ".
    if (auto_shown && (timer & 0x8000)) line.push_back(OperatorText("AUTO "));
    else if (flags & 0x1) line.push_back(OperatorText("%d ms ", {num(timer & 0x7FFF)}));
    // A length of 2 or more prints both characters, e.g. 0x0d and 0x0a give "0x0d0a "; a shorter
    // length prints only the first.
    if (flags & 0x2) line.push_back(OperatorText(len >= 2 ? "0x" + hex2(c1) + hex2(c2) + " " : "0x" + hex2(c1) + " "));
    if (flags & 0x4) line.push_back(OperatorText("%d Bytes", {num(max_bytes)}));
    return line;
}

// The old-style delimiter: kind and value (the character bytes as the value holds them).
SummaryLine delimiter_old(std::uint8_t kind, std::uint16_t value) {
    // Kind 2 prints only the high byte; kind 3 prints the high byte then the low one, so 0x0D0A
    // gives "0x0d0a"; unknown kinds give an empty line.
    switch (kind) {
    case 1:
        return {OperatorText("%d ms", {num(value)})};
    case 2:
        return {OperatorText("0x" + hex2(value >> 8))};
    case 3:
        return {OperatorText("0x" + hex2(value >> 8) + hex2(value))};
    case 4:
        return {OperatorText(summary_text::disabled)};
    default:
        return {};
    }
}

// Mode codes: 1 TCP server, 2 TCP client, 3 and 4 UDP; any other code gives no lines.
std::vector<SummaryLine> link_lines(const PortSettings& p, bool lu) {
    const std::uint8_t* e = p.ext;
    const bool ext = p.ext_len > 0;
    std::vector<SummaryLine> lines;
    switch (p.link_mode) {
    case 1: {
        lines.push_back({OperatorText("TCP server mode / Virtual COM: "), OperatorText(on_off(p.virtual_com == 1))});
        // Server ext layout: local port in bytes 0-1, filter flag in 2, special IP in 3-6, max
        // connections in 7-10, hence the 11-byte minimum.
        if (lu && ext && p.ext_len >= 11) {
            lines.push_back({OperatorText("Local port: %d", {num(u16_at(e))})});
            if (e[2]) lines.push_back({OperatorText("Special IP address: %d.%d.%d.%d", ip_at(e + 3))});
            lines.push_back({OperatorText("Max connections: %d", {num(u32_at(e + 7))})});
        } else {
            lines.push_back({OperatorText("Local port: %d", {num(p.link_port)})});
            if (p.filter_ip) lines.push_back({OperatorText("Special IP address: %d.%d.%d.%d", ip_of(p.link_ip))});
        }
        break;
    }
    case 2:
        // Client ext layout: IP 0-3, port 4-5, second-connection flag 6, second IP 7-10, second
        // port 11-12, hence 13 bytes.
        if (lu && ext && p.ext_len >= 13) {
            lines.push_back({OperatorText("TCP client mode / Second connection: "), OperatorText(on_off(e[6] != 0))});
            lines.push_back({OperatorText("Destination IP address: %d.%d.%d.%d", ip_at(e))});
            lines.push_back({OperatorText("Destination port: %d", {num(u16_at(e + 4))})});
            if (e[6])
                lines.push_back({OperatorText("Second: IP %d.%d.%d.%d, Port %d", join(ip_at(e + 7), {num(u16_at(e + 11))}))});
        } else {
            lines.push_back({OperatorText("TCP client mode / Virtual COM: "), OperatorText(on_off(p.virtual_com == 1))});
            lines.push_back({OperatorText("Destination IP address: %d.%d.%d.%d", ip_of(p.link_ip))});
            lines.push_back({OperatorText("Destination port: %d", {num(p.link_port)})});
        }
        break;
    case 3:
        lines.push_back({OperatorText("UDP mode")});
        if (lu && ext && p.ext_len >= 2) {
            lines.push_back({OperatorText("Local port: %d", {num(u16_at(e))})});
            // Group 1 starts at byte 2: an on flag, a port in the next two bytes, then the first
            // and last IP of the range, 2 + 11 = 13 bytes.
            if (p.ext_len >= 13) {
                const std::uint8_t* g = e + 2;
                lines.push_back({OperatorText("Group %d: ", {"1"}), OperatorText(on_off(g[0] != 0))});
                if (g[0])
                    lines.push_back({OperatorText("Port: %d, IP: %d.%d.%d.%d ~ %d.%d.%d.%d",
                                                  join(join({num(u16_at(g + 1))}, ip_at(g + 3)), ip_at(g + 7)))});
            }
        } else {
            lines.push_back({OperatorText("Destination IP address: %d.%d.%d.%d", ip_of(p.link_ip))});
            lines.push_back({OperatorText("Destination port: %d", {num(p.link_port)})});
            lines.push_back({OperatorText("Local port: %d", {num(p.udp_local_port)})});
        }
        break;
    case 4:
        lines.push_back({OperatorText("UDP mode")});
        // Not tied to the Lu family: two 12-byte LAN blocks at bytes 2 and 14 (two IPs,
        // destination port, local port), so 2 + 2 * 12 = 26 bytes; with less, only "UDP mode"
        // shows.
        if (p.ext_len >= 26) {
            for (int lan = 0; lan < 2; ++lan) {
                const std::uint8_t* g = e + 2 + 12 * lan;
                const char* text =
                    lan == 0
                        ? "Lan 1: IP address from %d.%d.%d.%d to %d.%d.%d.%d,\n             Destination Port  %d,  Local Port %d"
                        : "Lan 2: IP address from %d.%d.%d.%d to %d.%d.%d.%d,\n             Destination Port  %d,  Local Port %d";
                lines.push_back({OperatorText(text, join(join(ip_at(g), ip_at(g + 4)),
                                                         {num(u16_at(g + 8)), num(u16_at(g + 10))}))});
            }
        }
        break;
    default:
        break;
    }
    return lines;
}

} // namespace

// New-style delimiters use the flag blocks, old-style ones the kind and value pair. Only the Lu
// family gets a network-to-serial delimiter; the others show keep_serial_buffer there, where 1
// reads Enabled and 2 Disabled.
PortSummary summarize_port(const PortSettings& p, bool lu) {
    PortSummary s;
    s.type = choice(p.type, {"RS232", "RS485", "RS422"});
    s.baud = {OperatorText("%d", {num(p.baud)})};
    s.data_bits = {OperatorText("%d bits", {num(p.data_bits)})};
    // 0 or 1 takes the singular format.
    s.stop_bits = {OperatorText(p.stop_bits <= 1 ? "%d bit" : "%d bits", {num(p.stop_bits)})};
    s.parity = choice(p.parity, {"None", "Odd", "Even", "Mark", "Space"});
    if (p.new_delimiter) {
        s.delimiter1 = delimiter_block(p.sn_flags, p.sn_timer, p.sn_len, p.sn_char1, p.sn_char2, p.sn_max_bytes, true);
        if (lu)
            s.delimiter2 =
                delimiter_block(p.ns_flags, p.ns_timer, p.ns_len, p.ns_char1, p.ns_char2, p.ns_max_bytes, false);
    } else {
        s.delimiter1 = delimiter_old(p.sn_delim_kind, p.sn_delim_value);
        if (lu) s.delimiter2 = delimiter_old(p.ns_delim_kind, p.ns_delim_value);
    }
    if (!lu) s.delimiter2 = choice(p.keep_serial_buffer, {summary_text::enabled, summary_text::disabled});
    s.flow = choice(p.flow_control, {"None", "Xon/Xoff", "Hardware"});
    // strnlen reads at most the array's size, so an alias that fills the array without a
    // terminator stays within it.
    s.alias = {OperatorText("%s", {std::string(p.alias, strnlen(p.alias, sizeof p.alias))})};
    s.ethernet = {OperatorText("%d", {num(p.lan_port)})};
    s.link = link_lines(p, lu);
    return s;
}

// Lu labels name the two directions; the others name the delimiter and the serial buffer, matching
// what summarize_port puts in delimiter2.
DelimiterLabels delimiter_labels(bool lu) {
    if (lu) return {summary_text::lu_sn_label, summary_text::lu_ns_label};
    return {summary_text::first_label, summary_text::second_label};
}

} // namespace nw
