/*
 * Converts between a serial port's link settings in PortSettings and the plain-text controls of
 * the link mode pages, and checks what was typed before anything is stored. Each page has a show_
 * function that fills controls from a copy, and a take_ function that validates them and writes
 * the link mode and fields into the copy only after every check passes. Extended forms keep their
 * data in the byte array ext, read and written through bounds-checked little-endian helpers. The
 * multi-group UDP page works on its own byte copy of ext: it saves the shown group whenever
 * another group is chosen, and again at take time. A last helper decides from a model name and its
 * AP text whether the two-LAN UDP page applies.
 */
#include "commands/link_pages.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace nw {

// Reads two bytes at `at` as a little-endian number, low byte first. An offset whose two bytes
// would run past the end of ext yields 0 instead of reading outside it. Example: bytes 0x50, 0x00
// give 80.
std::uint16_t ext_u16(const PortSettings& s, std::size_t at) {
    if (at + 2 > sizeof s.ext) return 0;
    return static_cast<std::uint16_t>(s.ext[at] | (s.ext[at + 1] << 8));
}
// Writes the low byte, then the high byte. An out-of-range offset leaves ext untouched and gives
// the caller no signal.
void set_ext_u16(PortSettings& s, std::size_t at, std::uint16_t v) {
    if (at + 2 > sizeof s.ext) return;
    s.ext[at] = static_cast<std::uint8_t>(v);
    s.ext[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Reads four bytes little-endian. Each byte is widened to 32 bits before shifting, so the top byte
// is shifted as an unsigned 32-bit value rather than as an int.
std::uint32_t ext_u32(const PortSettings& s, std::size_t at) {
    if (at + 4 > sizeof s.ext) return 0;
    return std::uint32_t{s.ext[at]} | (std::uint32_t{s.ext[at + 1]} << 8) | (std::uint32_t{s.ext[at + 2]} << 16) |
           (std::uint32_t{s.ext[at + 3]} << 24);
}
// Byte i takes bits 8i to 8i+7 of v, so 4 is stored as 04 00 00 00.
void set_ext_u32(PortSettings& s, std::size_t at, std::uint32_t v) {
    if (at + 4 > sizeof s.ext) return;
    for (int i = 0; i < 4; ++i) s.ext[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Unlike the numbers, an address is taken in its stored byte order: the byte at `at` becomes the
// first octet.
Ipv4 ext_ip(const PortSettings& s, std::size_t at) {
    if (at + 4 > sizeof s.ext) return 0;
    return make_ipv4(s.ext[at], s.ext[at + 1], s.ext[at + 2], s.ext[at + 3]);
}
// Stores the four octets first octet first, the mirror of ext_ip.
void set_ext_ip(PortSettings& s, std::size_t at, Ipv4 ip) {
    if (at + 4 > sizeof s.ext) return;
    const auto o = ipv4_octets(ip);
    std::copy(o.begin(), o.end(), s.ext + at);
}

// Accepts only ASCII digits, so a space, sign or letter anywhere gives nothing. An empty text
// never enters the loop and yields 0. The bound is tested after every digit, so the 32-bit value
// cannot overflow on a long run of digits. Example: "80" gives 8, then 80; "8a" and " 80" give
// nothing.
std::optional<std::uint32_t> typed_number(std::string_view text) {
    std::uint32_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(ch - '0');
        if (value > 0xFFFFFF) return std::nullopt; // far beyond any port or timer
    }
    return value;
}

std::optional<Ipv4> typed_address(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return Ipv4{0};
    const auto last = text.find_last_not_of(" \t");
    return parse_ipv4(text.substr(first, last - first + 1));
}

std::string address_text(Ipv4 ip) { return format_ipv4(ip); }

namespace {

// Pairs a message constant with the control to focus; every take_ function returns this value on
// failure.
LinkProblem problem(const char* text, LinkField field) { return {OperatorText(text), field}; }

// A port from `low` to 65535; the message names the range.
std::optional<std::uint16_t> port_in_range(const std::string& text, std::uint32_t low) {
    // Builds on typed_number, which turns a blank text into 0. A blank port therefore passes when
    // low is 0 and fails when low is 1.
    const auto n = typed_number(text);
    if (!n || *n < low || *n > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*n);
}

bool valid_first_octet(Ipv4 ip) {
    const auto first = ipv4_octets(ip)[0];
    return first >= 1 && first <= 223;
}

// An address whose first octet is 1 to 223; an unreadable text counts as 0.0.0.0.
std::optional<Ipv4> unicast_address(const std::string& text) {
    const Ipv4 ip = typed_address(text).value_or(0);
    if (!valid_first_octet(ip)) return std::nullopt;
    return ip;
}

// The checks of a destination range: both ends set, one /24, in order.
std::optional<const char*> range_problem(Ipv4 from, Ipv4 to, bool zero_checked, LinkField& field, LinkField from_field,
                                         LinkField to_field) {
    if (zero_checked && from == 0) {
        field = from_field;
        return link_text::zero_address;
    }
    if (zero_checked && to == 0) {
        field = to_field;
        return link_text::zero_address;
    }
    const auto f = ipv4_octets(from), t = ipv4_octets(to);
    if (f[0] != t[0] || f[1] != t[1] || f[2] != t[2]) {
        field = to_field;
        return link_text::same_prefix;
    }
    if (t[3] < f[3]) {
        field = to_field;
        return link_text::to_below_from;
    }
    return std::nullopt;
}

} // namespace

// Extended layout: bytes 0-1 local port, byte 2 filter flag, bytes 3-6 filter address, bytes 7-10
// connection limit. A stored limit of 1 to 4 selects item 0 to 3, and any other value gives -1 (no
// item). The filter address text stays empty while the filter is off. On first display the copy
// itself changes: link_port takes the extended local port, which is why the copy is not const.
TcpServerControls show_tcp_server(PortSettings& copy, bool extended, bool first_time) {
    TcpServerControls c;
    if (extended) {
        const std::uint16_t local = ext_local_port(copy);
        c.local_port = std::to_string(local);
        c.filter = copy.ext[2] != 0;
        if (c.filter) c.filter_address = address_text(ext_ip(copy, 3));
        const std::uint32_t limit = ext_u32(copy, 7);
        c.connection_limit = limit >= 1 && limit <= 4 ? static_cast<int>(limit) - 1 : -1;
        if (first_time) copy.link_port = local;
    } else {
        c.local_port = std::to_string(copy.link_port);
        c.filter = copy.filter_ip != 0;
        if (c.filter) c.filter_address = address_text(copy.link_ip);
    }
    // Only the value 1 counts as checked; take_tcp_server writes 2 for an unchecked box.
    c.virtual_com = copy.virtual_com == 1;
    return c;
}

// Both forms run the same two checks in opposite order. When port and filter address are both
// wrong, the extended page focuses the port and the short page focuses the filter address. The
// filter address is parsed even with the filter off, and an unreadable one becomes 0.
std::optional<LinkProblem> take_tcp_server(const TcpServerControls& c, PortSettings& copy, bool extended) {
    const auto port = port_in_range(c.local_port, 1);
    const Ipv4 filter_ip = typed_address(c.filter_address).value_or(0);
    if (extended) {
        if (!port) return problem(link_text::port_from_1, LinkField::local_port);
        if (c.filter && !valid_first_octet(filter_ip)) return problem(link_text::first_octet, LinkField::filter_address);
    } else {
        if (c.filter && !valid_first_octet(filter_ip)) return problem(link_text::first_octet, LinkField::filter_address);
        if (!port) return problem(link_text::port_from_1, LinkField::local_port);
    }
    // Writing starts only after both checks, so a refused input leaves the copy as it was.
    copy.link_mode = link_mode::tcp_server;
    if (extended) {
        copy.ext_len = ext_layout::server_size;
        set_ext_u16(copy, 0, *port);
        copy.ext[2] = c.filter ? 1 : 0;
        set_ext_ip(copy, 3, filter_ip); // kept with the filter off as well
        // The chosen item is clamped to 0..3 before adding 1. A connection_limit of -1 (no item)
        // stores 1, and 7 stores 4, so the stored value is always 1 to 4.
        set_ext_u32(copy, 7, static_cast<std::uint32_t>(std::clamp(c.connection_limit, 0, 3) + 1));
    } else {
        // The short form keeps the filter flag in filter_ip as 0 or 1 and reuses link_ip for the
        // filter address. With the filter off, link_ip keeps its previous value.
        copy.filter_ip = c.filter ? 1 : 0;
        if (c.filter) copy.link_ip = filter_ip;
        copy.link_port = *port;
    }
    copy.virtual_com = c.virtual_com ? 1 : 2;
    return std::nullopt;
}

// Extended layout: bytes 0-3 first address, 4-5 its port, byte 6 second-destination flag, 7-10
// second address, 11-12 its port. The second destination's texts stay empty unless the flag is
// set.
TcpClientControls show_tcp_client(const PortSettings& copy, bool extended) {
    TcpClientControls c;
    if (extended) {
        c.destination = address_text(ext_ip(copy, 0));
        c.destination_port = std::to_string(ext_u16(copy, 4));
        c.second = copy.ext[6] != 0;
        if (c.second) {
            c.destination2 = address_text(ext_ip(copy, 7));
            c.destination2_port = std::to_string(ext_u16(copy, 11));
        }
    } else {
        c.destination = address_text(copy.link_ip);
        c.destination_port = std::to_string(copy.link_port);
    }
    c.virtual_com = copy.virtual_com == 1;
    return c;
}

// The first destination is checked in both forms. The second is checked only in the extended form
// with its box ticked. Otherwise whatever was typed is still stored: an unreadable address becomes
// 0, and the port becomes 0 or the low 16 bits of its number.
std::optional<LinkProblem> take_tcp_client(const TcpClientControls& c, PortSettings& copy, bool extended) {
    const auto ip = unicast_address(c.destination);
    if (!ip) return problem(link_text::first_octet, LinkField::destination);
    const auto port = port_in_range(c.destination_port, 1);
    if (!port) return problem(link_text::port_from_1, LinkField::destination_port);
    Ipv4 ip2 = typed_address(c.destination2).value_or(0);
    std::uint16_t port2 = static_cast<std::uint16_t>(typed_number(c.destination2_port).value_or(0));
    if (extended && c.second) {
        if (!valid_first_octet(ip2)) return problem(link_text::first_octet, LinkField::destination2);
        const auto p2 = port_in_range(c.destination2_port, 1);
        if (!p2) return problem(link_text::port_from_1, LinkField::destination2_port);
        port2 = *p2;
    }
    copy.link_mode = link_mode::tcp_client;
    if (extended) {
        // The second destination's bytes are written even when its box is clear, so typed values
        // stay in ext.
        copy.ext_len = ext_layout::client_size;
        set_ext_ip(copy, 0, *ip);
        set_ext_u16(copy, 4, *port);
        copy.ext[6] = c.second ? 1 : 0;
        set_ext_ip(copy, 7, ip2);
        set_ext_u16(copy, 11, port2);
    } else {
        copy.link_ip = *ip;
        copy.link_port = *port;
    }
    copy.virtual_com = c.virtual_com ? 1 : 2;
    return std::nullopt;
}

// The short UDP form shares link_ip and link_port with the TCP forms and adds udp_local_port.
// Values are shown as stored, with no check.
UdpControls show_udp(const PortSettings& copy) {
    return {std::to_string(copy.udp_local_port), address_text(copy.link_ip), std::to_string(copy.link_port)};
}

std::optional<LinkProblem> take_udp(const UdpControls& c, PortSettings& copy) {
    const Ipv4 ip = typed_address(c.destination).value_or(0);
    if (ip == 0) return problem(link_text::zero_address, LinkField::destination);
    const auto local = port_in_range(c.local_port, 0);
    if (!local) return problem(link_text::port_from_0, LinkField::local_port);
    const auto port = port_in_range(c.destination_port, 1);
    if (!port) return problem(link_text::port_from_1, LinkField::destination_port);
    copy.link_mode = link_mode::udp;
    copy.link_ip = ip;
    copy.udp_local_port = *local;
    copy.link_port = *port;
    return std::nullopt;
}

namespace {

// Groups start after the two-byte local port and take group_size (11) bytes each: group 0 at 2,
// group 1 at 13, group 2 at 24.
std::size_t group_at(int g) { return 2 + ext_layout::group_size * static_cast<std::size_t>(g); }

// Decodes the shown group from the private copy: byte 0 enabled flag, bytes 1-2 port
// little-endian, 3-6 first address, 7-10 last address. It reads c.data rather than PortSettings,
// so groups saved while switching are shown as edited.
void show_group(UdpTarvikControls& c) {
    const std::size_t at = group_at(c.shown);
    const std::uint8_t* d = c.data.data() + at;
    c.group.enabled = d[0] != 0;
    c.group.port = std::to_string(d[1] | (d[2] << 8));
    c.group.from = address_text(make_ipv4(d[3], d[4], d[5], d[6]));
    c.group.to = address_text(make_ipv4(d[7], d[8], d[9], d[10]));
}

// Saves the shown group's controls into the private copy, checking an enabled group.
std::optional<LinkProblem> save_group(UdpTarvikControls& c) {
    // A disabled group skips every check and is stored as typed, with unreadable texts becoming 0.
    // An enabled group needs a port from 1 and a range that passes range_problem with zero
    // addresses refused. On failure no byte of the group is written.
    const UdpGroupControls& g = c.group;
    std::uint8_t* d = c.data.data() + group_at(c.shown);
    const Ipv4 from = typed_address(g.from).value_or(0);
    const Ipv4 to = typed_address(g.to).value_or(0);
    // Only the low 16 bits of an unchecked port are kept: 70000 is stored as 4464.
    std::uint16_t port = static_cast<std::uint16_t>(typed_number(g.port).value_or(0) & 0xFFFF);
    if (g.enabled) {
        const auto p = port_in_range(g.port, 1);
        if (!p) return problem(link_text::port_from_1, LinkField::group_port);
        port = *p;
        LinkField field = LinkField::none;
        if (const auto text = range_problem(from, to, true, field, LinkField::group_from, LinkField::group_to))
            return problem(*text, field);
    }
    d[0] = g.enabled ? 1 : 0;
    d[1] = static_cast<std::uint8_t>(port);
    d[2] = static_cast<std::uint8_t>(port >> 8);
    const auto f = ipv4_octets(from), t = ipv4_octets(to);
    std::copy(f.begin(), f.end(), d + 3);
    std::copy(t.begin(), t.end(), d + 7);
    return std::nullopt;
}

} // namespace

// The group count is clamped to 1..max_groups, so the byte copy stays inside ext; for example, 8
// groups copy 2 + 11 × 8 = 90 bytes. The list starts on group 0.
UdpTarvikControls show_udp_tarvik(const PortSettings& copy, int groups) {
    UdpTarvikControls c;
    c.groups = std::clamp(groups, 1, ext_layout::max_groups);
    c.data.assign(copy.ext, copy.ext + ext_layout::udp_size(c.groups));
    c.local_port = std::to_string(ext_local_port(copy));
    c.shown = 0;
    show_group(c);
    return c;
}

// Refusing to clear group 0 sets the control back to checked and leaves the stored flag as it was.
// Any other change goes straight into the private copy's flag byte, ahead of the group's other
// fields, which are saved only on switching or taking.
std::optional<LinkProblem> udp_tarvik_enable(UdpTarvikControls& c, bool checked) {
    if (!checked && c.shown == 0) {
        c.group.enabled = true;
        return problem(link_text::first_group, LinkField::none);
    }
    c.group.enabled = checked;
    c.data[group_at(c.shown)] = checked ? 1 : 0;
    return std::nullopt;
}

// Choosing the group already shown, or one outside 0..groups-1, does nothing. If the shown group
// fails its check, shown and the controls stay as they were so the operator can correct it.
std::optional<LinkProblem> udp_tarvik_choose(UdpTarvikControls& c, int group) {
    if (group < 0 || group >= c.groups || group == c.shown) return std::nullopt;
    if (auto p = save_group(c)) return p;
    c.shown = group;
    show_group(c);
    return std::nullopt;
}

// The local port is checked before the shown group is saved. The port goes into the first two
// bytes of the private copy, which is then copied whole over the start of ext; ext_len is left to
// the caller.
std::optional<LinkProblem> take_udp_tarvik(UdpTarvikControls& c, PortSettings& copy) {
    const auto local = port_in_range(c.local_port, 0);
    if (!local) return problem(link_text::port_from_0, LinkField::local_port);
    if (auto p = save_group(c)) return p;
    c.data[0] = static_cast<std::uint8_t>(*local);
    c.data[1] = static_cast<std::uint8_t>(*local >> 8);
    copy.link_mode = link_mode::udp;
    std::copy(c.data.begin(), c.data.end(), copy.ext);
    return std::nullopt;
}

namespace {
// Each LAN block is 12 bytes after the two-byte group count: LAN 1 at 2 and LAN 2 at 14, ending at
// 26, which is two_lan_size.
constexpr std::size_t lan_at(int lan) { return 2 + 12 * static_cast<std::size_t>(lan); }
} // namespace

// Any mode other than 4 leaves all eight texts empty, so ext bytes laid out for another mode are
// not shown as addresses and ports.
UdpTwoLanControls show_udp_two_lan(const PortSettings& copy) {
    UdpTwoLanControls c;
    if (copy.link_mode != link_mode::udp_two_lan) return c;
    for (int lan = 0; lan < 2; ++lan) {
        const std::size_t at = lan_at(lan);
        c.lan[lan] = {address_text(ext_ip(copy, at)), address_text(ext_ip(copy, at + 4)),
                      std::to_string(ext_u16(copy, at + 8)), std::to_string(ext_u16(copy, at + 10))};
    }
    return c;
}

// Both LANs are checked before anything is written, so a failure on LAN 2 leaves ext untouched.
// Ranges are checked without the zero test. Only the destination port must be non-zero; the local
// port is stored as typed.
std::optional<LinkProblem> take_udp_two_lan(const UdpTwoLanControls& c, PortSettings& copy) {
    struct Taken {
        Ipv4 from, to;
        std::uint16_t port, local;
    } taken[2];
    const LinkField fields[2][3] = {{LinkField::lan1_from, LinkField::lan1_to, LinkField::lan1_port},
                                    {LinkField::lan2_from, LinkField::lan2_to, LinkField::lan2_port}};
    for (int lan = 0; lan < 2; ++lan) {
        const UdpLanControls& l = c.lan[lan];
        Taken& t = taken[lan];
        t.from = typed_address(l.from).value_or(0);
        t.to = typed_address(l.to).value_or(0);
        LinkField field = LinkField::none;
        if (const auto text = range_problem(t.from, t.to, false, field, fields[lan][0], fields[lan][1]))
            return problem(*text, field);
        // The low 16 bits of what is typed must not be 0.
        t.port = static_cast<std::uint16_t>(typed_number(l.destination_port).value_or(0) & 0xFFFF);
        // Example: 65536 masks to 0 and is refused, while 65537 masks to 1 and passes.
        if (t.port == 0) return problem(link_text::port_from_1, fields[lan][2]);
        t.local = static_cast<std::uint16_t>(typed_number(l.local_port).value_or(0) & 0xFFFF);
    }
    // The 26 bytes are cleared before the fields are written; ext_len and the link mode are not
    // touched here.
    std::memset(copy.ext, 0, ext_layout::two_lan_size);
    set_ext_u16(copy, 0, 2);
    for (int lan = 0; lan < 2; ++lan) {
        const std::size_t at = lan_at(lan);
        set_ext_ip(copy, at, taken[lan].from);
        set_ext_ip(copy, at + 4, taken[lan].to);
        set_ext_u16(copy, at + 8, taken[lan].port);
        set_ext_u16(copy, at + 10, taken[lan].local);
    }
    return std::nullopt;
}

// The first name is accepted wherever it appears in the model. The three others must equal the
// model exactly, case included, and then also depend on the version found in ap_info.
bool two_lan_udp_capable(std::string_view model, std::string_view ap_info) {
    if (model.find("Velmar") != std::string_view::npos) return true;
    if (model != "Brannoc" && model != "Dravnel" && model != "Brenmoor") return false;
    const auto lower = [](char ch) { return static_cast<char>(std::tolower(static_cast<unsigned char>(ch))); };
    std::string text(ap_info);
    // Lowercasing lets "VER", "Ver" and "ver" all match; only the first occurrence is used.
    std::transform(text.begin(), text.end(), text.begin(), lower);
    const auto ver = text.find("ver");
    if (ver == std::string::npos) return false;
    // The version is the first run of digits, letters and dots after "ver" that starts with a
    // digit ("ver1.45", "Version 1.45", "ver: 1.45").
    std::size_t at = ver + 3;
    while (at < text.size() && !std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    std::size_t end = at;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
    // When no digit follows "ver", the run is empty and the answer is false.
    if (at == end) return false;
    // The run is compared with "1.42" as text, one character at a time. "1.45" and "2.0" pass;
    // "1.4" is a shorter prefix and fails; "1.100" fails because '1' sorts below '4'.
    return text.compare(at, end - at, "1.42") >= 0;
}

} // namespace nw
