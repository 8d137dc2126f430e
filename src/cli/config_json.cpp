/*
 * Converts a serial port's `PortSettings` to JSON and back for the command-line tool, and reads
 * the small files those documents come from. One table of numeric fields with their maxima drives
 * both the output of `port_settings_json` and the checks of `apply_port_settings_json`. The `link`
 * object is a readable view of the link mode and of either the plain fields or the extended `ext`
 * bytes; `link_json` writes it and `apply_link_json` reads it back. Both apply functions change a
 * copy and assign it to `target` only once every key has passed, so an error leaves the caller's
 * settings as they were. `check_link_json` checks a link object with no device by trying it on
 * made-up plain and extended settings, while `device_info_json` and `delimiters_json` only write
 * JSON.
 */
#include "config_json.h"

#include "commands/advanced_delimiter.h"
#include "commands/link_pages.h"
#include "common/fixed_text.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace nw::cli {

// Gives no value for anything that is not a regular file, is larger than 1 MiB (1 << 20 bytes),
// cannot be checked or opened, or fails while being read.
std::optional<std::string> read_small_file(const std::string& path) {
    constexpr std::uintmax_t kLimit = 1 << 20;
    std::error_code ec;
    // `is_regular_file` is tested first, so `file_size` runs only on a regular file; a `file_size`
    // error also sets `ec`, which is checked too.
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > kLimit || ec)
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // The whole file is read in binary mode, so bytes reach the JSON parser unchanged.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    return text;
}

namespace {

using nlohmann::json;

// Stops at the first NUL or at `size`, whichever comes first, so a field filled to its last byte
// with no terminator is read safely.
std::string text_of(const char* text, std::size_t size) {
    return std::string(text, strnlen(text, size));
}

// Two lowercase digits a byte, high nibble first, e.g. bytes 0x0D 0x0A give "0d0a".
std::string hex_of(const std::uint8_t* data, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0xF]);
    }
    return out;
}

// Accepts either case; -1 marks anything that is not a hex digit.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One numeric field: its key, its range and where it goes.
struct NumberField {
    const char* key;
    // The largest value `apply_port_settings_json` accepts for this key.
    std::uint64_t max;
    std::function<std::uint64_t(const PortSettings&)> get;
    // Narrows by a cast to the member's type; callers check the value against `max` first.
    std::function<void(PortSettings&, std::uint64_t)> set;
};

// The member name is turned into the key string, so a key always matches its member; the setter
// casts to the member's own type.
#define NW_FIELD(name, max)                                                                                    \
    NumberField {                                                                                              \
#name, max, [](const PortSettings& s) { return static_cast<std::uint64_t>(s.name); },                        \
            [](PortSettings& s, std::uint64_t v) { s.name = static_cast<decltype(s.name)>(v); } \
    }

// Built once, on the first call, as a function-local static. Keys are looked up by a linear
// search.
const std::vector<NumberField>& numbers() {
    static const std::vector<NumberField> fields = {
        NW_FIELD(type, 0xFF),
        NW_FIELD(type_caps, 0xFF),
        NW_FIELD(baud, 0xFFFFFFFF),
        NW_FIELD(data_bits, 0xFF),
        NW_FIELD(stop_bits, 0xFF),
        NW_FIELD(parity, 0xFF),
        NW_FIELD(lan_port, 0xFF),
        NW_FIELD(sn_delim_kind, 0xFF),
        NW_FIELD(sn_delim_value, 0xFFFF),
        NW_FIELD(ns_delim_kind, 0xFF),
        NW_FIELD(ns_delim_value, 0xFFFF),
        NW_FIELD(new_delimiter, 0xFF),
        NW_FIELD(sn_flags, 0xFFFF),
        NW_FIELD(sn_timer, 0xFFFF),
        NW_FIELD(sn_len, 0xFF),
        NW_FIELD(sn_char1, 0xFF),
        NW_FIELD(sn_char2, 0xFF),
        NW_FIELD(sn_spare, 0xFF),
        NW_FIELD(sn_max_bytes, 0xFFFF),
        NW_FIELD(ns_flags, 0xFFFF),
        NW_FIELD(ns_timer, 0xFFFF),
        NW_FIELD(ns_len, 0xFF),
        NW_FIELD(ns_char1, 0xFF),
        NW_FIELD(ns_char2, 0xFF),
        NW_FIELD(ns_spare, 0xFF),
        NW_FIELD(ns_max_bytes, 0xFFFF),
        NW_FIELD(flow_control, 0xFF),
        NW_FIELD(keep_serial_buffer, 0xFF),
        NW_FIELD(virtual_com, 0xFF),
        NW_FIELD(extra_word, 0xFFFF),
        NW_FIELD(link_mode, 0xFF),
        NW_FIELD(link_port, 0xFFFF),
        NW_FIELD(filter_ip, 0xFF),
        NW_FIELD(udp_local_port, 0xFFFF),
    };
    return fields;
}

#undef NW_FIELD

} // namespace

nlohmann::ordered_json port_settings_json(const PortSettings& s) {
    // Keys in the order of the structure's fields.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // Looks the key up in the table; a key missing from the table is skipped without error.
    const auto number = [&](const char* key) {
        for (const NumberField& f : numbers())
            if (std::strcmp(f.key, key) == 0) out[key] = f.get(s);
    };
    for (const char* key : {"type",           "type_caps",     "baud",           "data_bits",
                            "stop_bits",      "parity",        "lan_port",       "sn_delim_kind",
                            "sn_delim_value", "ns_delim_kind", "ns_delim_value", "new_delimiter",
                            "sn_flags",       "sn_timer",      "sn_len",         "sn_char1",
                            "sn_char2",       "sn_spare",      "sn_max_bytes",   "ns_flags",
                            "ns_timer",       "ns_len",        "ns_char1",       "ns_char2",
                            "ns_spare",       "ns_max_bytes",  "flow_control",   "keep_serial_buffer",
                            "virtual_com",    "extra_word"})
        number(key);
    // The alias, link address and `ext` sit between the numeric fields so the output keeps the
    // structure's field order.
    out["alias"] = text_of(s.alias, sizeof s.alias);
    number("link_mode");
    out["link_ip"] = format_ipv4(s.link_ip);
    number("link_port");
    number("filter_ip");
    number("udp_local_port");
    // The hex is cut to the array's size, so `hex_of` never reads past `ext`, while `ext_len`
    // shows the stored value; a length larger than the array prints the whole array with that
    // larger length.
    const std::size_t ext_len = std::min<std::size_t>(s.ext_len, sizeof s.ext);
    out["ext"] = hex_of(s.ext, ext_len);
    out["ext_len"] = s.ext_len;
    // A derived view of the same fields; the raw values above are still written out as well.
    out["link"] = link_json(s);
    return out;
}

// Returns an empty string on success, else the text of the first error found.
std::string apply_port_settings_json(const json& doc, PortSettings& target) {
    if (!doc.is_object()) return "expected a JSON object of port settings";
    // Every change goes to this copy; `target` is assigned only at the end.
    PortSettings s = target;
    for (const auto& item : doc.items()) {
        const std::string& key = item.key();
        const json& v = item.value();
        bool known = false;
        for (const NumberField& f : numbers()) {
            if (key != f.key) continue;
            known = true;
            // `new_delimiter` alone also takes a boolean: true stores 1, false stores 0.
            if (v.is_boolean() && key == "new_delimiter") {
                f.set(s, v.get<bool>() ? 1 : 0);
                break;
            }
            // Only integers of 0 or more pass: -1 and 2.5 are refused, while 9600 passes.
            if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<std::int64_t>() >= 0))
                return "\"" + key + "\": expected a number 0.." + std::to_string(f.max);
            const auto n = v.get<std::uint64_t>();
            // The range comes from the table, e.g. `data_bits` of 256 is refused because its
            // maximum is 0xFF.
            if (n > f.max) return "\"" + key + "\": must be 0.." + std::to_string(f.max);
            f.set(s, n);
        }
        if (known) continue;
        if (key == "alias") {
            if (!v.is_string()) return "\"alias\": expected a string";
            const std::string text = v.get<std::string>();
            // At most 6 characters; an embedded NUL is refused because `text_of` reads the alias
            // back only up to the first NUL.
            if (text.size() > 6) return "\"alias\": at most 6 characters";
            if (text.find('\0') != std::string::npos) return "\"alias\": contains a NUL character";
            put_bounded_text(s.alias, sizeof s.alias, text);
        } else if (key == "link_ip") {
            const auto ip = v.is_string() ? parse_ipv4(v.get<std::string>()) : std::nullopt;
            if (!ip) return "\"link_ip\": expected a dotted IPv4 address";
            s.link_ip = *ip;
        } else if (key == "ext" || key == "ext_len" || key == "link") {
            // Handled together below.
        } else {
            // Any unknown or misspelt key fails the whole document.
            return "unknown key \"" + key + "\"";
        }
    }
    // `ext` and `ext_len` are handled after the loop so they are checked together, whatever order
    // their keys came in.
    if (doc.contains("ext")) {
        const json& v = doc["ext"];
        if (!v.is_string()) return "\"ext\": expected a hex string";
        const std::string text = v.get<std::string>();
        // An odd number of digits, or more bytes than the array holds, is refused.
        if (text.size() % 2 != 0 || text.size() / 2 > sizeof s.ext)
            return "\"ext\": at most 256 bytes of hex digits";
        // Zeroed, so copying it clears every byte of `ext` beyond the new length.
        std::uint8_t bytes[sizeof s.ext] = {};
        for (std::size_t i = 0; i < text.size(); i += 2) {
            const int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
            if (hi < 0 || lo < 0) return "\"ext\": not a hex string";
            bytes[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
        }
        const std::size_t n = text.size() / 2;
        // A length given with `ext` must agree with it, e.g. "0d0a" with an `ext_len` of 3 is
        // refused.
        if (doc.contains("ext_len")) {
            const json& l = doc["ext_len"];
            if (!l.is_number_unsigned() || l.get<std::uint64_t>() != n)
                return "\"ext_len\": must equal the number of bytes in \"ext\" (" + std::to_string(n) + ")";
        }
        std::memcpy(s.ext, bytes, sizeof s.ext);
        s.ext_len = static_cast<std::uint32_t>(n);
    } else if (doc.contains("ext_len")) {
        const json& l = doc["ext_len"];
        if (!l.is_number_unsigned() || l.get<std::uint64_t>() > sizeof s.ext)
            return "\"ext_len\": must be 0..256";
        s.ext_len = static_cast<std::uint32_t>(l.get<std::uint64_t>());
    }
    // The readable link section last: what it says wins over the raw fields.
    if (doc.contains("link"))
        if (std::string e = apply_link_json(doc["link"], s); !e.empty()) return e;
    // Reached only when every key, including the link section, has passed.
    target = s;
    return {};
}

nlohmann::ordered_json device_info_json(const DeviceInfo& info) {
    return nlohmann::ordered_json{{"model", text_of(info.model, sizeof info.model)},
                                  {"ip", format_ipv4(info.ip)},
                                  {"netmask", format_ipv4(info.netmask)},
                                  {"gateway", format_ipv4(info.gateway)},
                                  {"snmp_name", text_of(info.snmp_name, sizeof info.snmp_name)},
                                  {"snmp_location", text_of(info.snmp_location, sizeof info.snmp_location)},
                                  {"snmp_contact", text_of(info.snmp_contact, sizeof info.snmp_contact)},
                                  {"ports", info.ports}};
}

namespace {

// Gives no name for a mode value it does not know; callers then use the number.
const char* mode_name(std::uint8_t mode) {
    switch (mode) {
    case link_mode::tcp_server: return "tcp_server";
    case link_mode::tcp_client: return "tcp_client";
    case link_mode::udp: return "udp";
    case link_mode::udp_two_lan: return "udp_two_lan";
    default: return nullptr;
    }
}

// The layouts of `ext` a port's settings are in.
bool extended_server(const PortSettings& s) { return s.ext_len == ext_layout::server_size; }
// The client layout is recognised by its exact size alone.
bool extended_client(const PortSettings& s) { return s.ext_len == ext_layout::client_size; }
// Counts groups only when the length is the 2-byte local port followed by one or more whole
// groups; any other length gives 0.
int extended_groups(const PortSettings& s) {
    if (s.ext_len < 2 + ext_layout::group_size || (s.ext_len - 2) % ext_layout::group_size != 0) return 0;
    return static_cast<int>((s.ext_len - 2) / ext_layout::group_size);
}

// A JSON null when the switch is off, so a disabled filter shows no address.
nlohmann::ordered_json address_or_null(bool on, Ipv4 ip) {
    return on ? nlohmann::ordered_json(format_ipv4(ip)) : nlohmann::ordered_json(nullptr);
}

// Readers of one value of a "link" object; each returns an error text.
std::string read_port(const json& v, const std::string& key, std::uint16_t& out) {
    // Only unsigned JSON numbers pass; a parsed non-negative integer such as 8080 is stored
    // unsigned, so it passes, while -1 or 80.5 does not.
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 65535) return "\"" + key + "\": expected a port 0..65535";
    out = static_cast<std::uint16_t>(v.get<std::uint64_t>());
    return {};
}
std::string read_ip(const json& v, const std::string& key, Ipv4& out) {
    const auto ip = v.is_string() ? parse_ipv4(v.get<std::string>()) : std::nullopt;
    if (!ip) return "\"" + key + "\": expected a dotted IPv4 address";
    out = *ip;
    return {};
}
std::string read_bool(const json& v, const std::string& key, bool& out) {
    if (!v.is_boolean()) return "\"" + key + "\": expected true or false";
    out = v.get<bool>();
    return {};
}

} // namespace

// The mode is shown by name, or as its raw number when it has none; an unknown mode gives an
// object with the mode alone. The other keys depend on the mode and on whether `ext` holds the
// extended layout.
nlohmann::ordered_json link_json(const PortSettings& s) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (const char* name = mode_name(s.link_mode)) out["mode"] = name;
    else out["mode"] = s.link_mode;
    switch (s.link_mode) {
    case link_mode::tcp_server:
        // Extended server layout: local port at the start of `ext`, filter switch at byte 2,
        // filter address at byte 3 and connection limit at byte 7.
        if (extended_server(s)) {
            out["local_port"] = ext_local_port(s);
            out["filter"] = address_or_null(s.ext[2] != 0, ext_ip(s, 3));
            out["connection_limit"] = ext_u32(s, 7);
        } else {
            out["local_port"] = s.link_port;
            // The plain layout uses `filter_ip` as the switch and `link_ip` as the filter address.
            out["filter"] = address_or_null(s.filter_ip != 0, s.link_ip);
        }
        // True only for 1; `apply_link_json` stores 1 for true and 2 for false.
        out["virtual_com"] = s.virtual_com == 1;
        break;
    case link_mode::tcp_client:
        if (extended_client(s)) {
            out["destination"] = format_ipv4(ext_ip(s, 0));
            out["port"] = ext_u16(s, 4);
            out["destination2"] = {{"enabled", s.ext[6] != 0}, {"ip", format_ipv4(ext_ip(s, 7))}, {"port", ext_u16(s, 11)}};
        } else {
            out["destination"] = format_ipv4(s.link_ip);
            out["port"] = s.link_port;
        }
        out["virtual_com"] = s.virtual_com == 1;
        break;
    case link_mode::udp:
        // Extended only when the length holds whole groups; otherwise the plain UDP fields are
        // shown.
        if (const int groups = extended_groups(s)) {
            out["local_port"] = ext_local_port(s);
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (int g = 0; g < groups; ++g) {
                // Groups start after the 2-byte local port: switch at +0, port at +1, from at +3,
                // to at +7.
                const std::size_t at = 2 + ext_layout::group_size * static_cast<std::size_t>(g);
                list.push_back({{"enabled", s.ext[at] != 0},
                                {"port", ext_u16(s, at + 1)},
                                {"from", format_ipv4(ext_ip(s, at + 3))},
                                {"to", format_ipv4(ext_ip(s, at + 7))}});
            }
            out["groups"] = list;
        } else {
            out["local_port"] = s.udp_local_port;
            out["destination"] = format_ipv4(s.link_ip);
            out["port"] = s.link_port;
        }
        break;
    // This mode is always read from `ext`: two 12-byte blocks from byte 2, each with from at +0,
    // to at +4, port at +8 and local port at +10.
    case link_mode::udp_two_lan: {
        nlohmann::ordered_json lans = nlohmann::ordered_json::array();
        for (std::size_t lan = 0; lan < 2; ++lan) {
            // The first LAN starts at byte 2, the second at byte 14.
            const std::size_t at = 2 + 12 * lan;
            lans.push_back({{"from", format_ipv4(ext_ip(s, at))},
                            {"to", format_ipv4(ext_ip(s, at + 4))},
                            {"port", ext_u16(s, at + 8)},
                            {"local_port", ext_u16(s, at + 10)}});
        }
        out["lans"] = lans;
        break;
    }
    default:
        break;
    }
    return out;
}

// `mode` is applied first, whatever its place in the object, so every other key is checked against
// the resulting mode.
std::string apply_link_json(const json& link, PortSettings& target) {
    if (!link.is_object()) return "\"link\": expected an object";
    PortSettings s = target;
    // Extended data stays extended: the device keeps the layout of its family.
    const bool extended = s.ext_len != 0 && s.link_mode != link_mode::udp_two_lan;
    if (link.contains("mode")) {
        const json& m = link["mode"];
        std::uint8_t mode = 0;
        // Only a known mode name matches; an unknown name, or a number, leaves 0 and is refused.
        for (std::uint8_t v : {link_mode::tcp_server, link_mode::tcp_client, link_mode::udp, link_mode::udp_two_lan})
            if (m.is_string() && m.get<std::string>() == mode_name(v)) mode = v;
        if (mode == 0) return "\"link\": \"mode\" must be tcp_server, tcp_client, udp or udp_two_lan";
        if (mode != s.link_mode) {
            // Switching modes clears `ext`; `udp_two_lan` then writes 2 at offset 0 and takes its
            // own size, and an extended port takes the new mode's size.
            std::memset(s.ext, 0, sizeof s.ext);
            if (mode == link_mode::udp_two_lan) {
                set_ext_u16(s, 0, 2);
                s.ext_len = ext_layout::two_lan_size;
            } else if (extended) {
                s.ext_len = mode == link_mode::tcp_server   ? ext_layout::server_size
                            : mode == link_mode::tcp_client ? ext_layout::client_size
                                                            : 0; // UDP: sized by "groups"
            }
            s.link_mode = mode;
        }
    }
    std::string e;
    const auto key = [](const char* k) { return std::string("link.") + k; };
    // Keys accepted here depend on the current mode and on `extended`; a key that fits neither
    // ends in the error at the end of the chain.
    for (const auto& item : link.items()) {
        const std::string& k = item.key();
        const json& v = item.value();
        std::uint16_t port = 0;
        Ipv4 ip = 0;
        bool flag = false;
        if (k == "mode") continue;
        if (k == "virtual_com") {
            if (!(e = read_bool(v, key("virtual_com"), flag)).empty()) return e;
            // 1 for true, 2 for false, matching what `link_json` reads as true.
            s.virtual_com = flag ? 1 : 2;
        } else if (k == "local_port" && s.link_mode == link_mode::tcp_server) {
            if (!(e = read_port(v, key("local_port"), port)).empty()) return e;
            // On an extended port the local port is the first two bytes of `ext`.
            if (extended) set_ext_u16(s, 0, port);
            else s.link_port = port;
        } else if (k == "local_port" && s.link_mode == link_mode::udp) {
            if (!(e = read_port(v, key("local_port"), port)).empty()) return e;
            if (extended) set_ext_u16(s, 0, port);
            else s.udp_local_port = port;
        } else if (k == "filter" && s.link_mode == link_mode::tcp_server) {
            // A null turns the filter off; any other value must be an address.
            const bool on = !v.is_null();
            if (on && !(e = read_ip(v, key("filter"), ip)).empty()) return e;
            if (extended) {
                s.ext[2] = on ? 1 : 0;
                if (on) set_ext_ip(s, 3, ip);
            } else {
                s.filter_ip = on ? 1 : 0;
                if (on) s.link_ip = ip;
            }
        } else if (k == "connection_limit" && s.link_mode == link_mode::tcp_server && extended) {
            // Only 1 to 4 are accepted.
            if (!v.is_number_unsigned() || v.get<std::uint64_t>() < 1 || v.get<std::uint64_t>() > 4)
                return "\"link.connection_limit\": expected 1..4";
            set_ext_u32(s, 7, static_cast<std::uint32_t>(v.get<std::uint64_t>()));
        } else if (k == "destination" && (s.link_mode == link_mode::tcp_client || s.link_mode == link_mode::udp) &&
                   !(extended && s.link_mode == link_mode::udp)) {
            // Only for a client or a plain UDP port; an extended UDP port sets its addresses
            // through `groups`.
            if (!(e = read_ip(v, key("destination"), ip)).empty()) return e;
            if (extended) set_ext_ip(s, 0, ip);
            else s.link_ip = ip;
        } else if (k == "port" && (s.link_mode == link_mode::tcp_client || s.link_mode == link_mode::udp) &&
                   !(extended && s.link_mode == link_mode::udp)) {
            if (!(e = read_port(v, key("port"), port)).empty()) return e;
            if (extended) set_ext_u16(s, 4, port);
            else s.link_port = port;
        } else if (k == "destination2" && s.link_mode == link_mode::tcp_client && extended) {
            // Each of `enabled`, `ip` and `port` is optional; a key left out keeps its byte in
            // `ext`.
            if (!v.is_object()) return "\"link.destination2\": expected an object";
            if (v.contains("enabled")) {
                if (!(e = read_bool(v["enabled"], key("destination2.enabled"), flag)).empty()) return e;
                s.ext[6] = flag ? 1 : 0;
            }
            if (v.contains("ip")) {
                if (!(e = read_ip(v["ip"], key("destination2.ip"), ip)).empty()) return e;
                set_ext_ip(s, 7, ip);
            }
            if (v.contains("port")) {
                if (!(e = read_port(v["port"], key("destination2.port"), port)).empty()) return e;
                set_ext_u16(s, 11, port);
            }
        } else if (k == "groups" && s.link_mode == link_mode::udp && extended) {
            // Between 1 and `max_groups` groups.
            if (!v.is_array() || v.empty() || v.size() > static_cast<std::size_t>(ext_layout::max_groups))
                return "\"link.groups\": expected 1.." + std::to_string(ext_layout::max_groups) + " groups";
            // The device keeps as many groups as it has; a list of another length would not fit.
            const int have = extended_groups(s);
            // A count of 0 means the port has no groups yet, as right after a mode switch, and
            // then any allowed count is taken.
            if (have != 0 && static_cast<int>(v.size()) != have)
                return "\"link.groups\": this port has " + std::to_string(have) + " groups";
            // The length is set from the list before the groups are filled; a key missing from a
            // group keeps the byte in `ext`, which is zero after a mode switch.
            s.ext_len = static_cast<std::uint32_t>(ext_layout::udp_size(static_cast<int>(v.size())));
            for (std::size_t g = 0; g < v.size(); ++g) {
                const json& group = v[g];
                const std::string at_key = key("groups") + "[" + std::to_string(g) + "]";
                if (!group.is_object()) return "\"" + at_key + "\": expected an object";
                const std::size_t at = 2 + ext_layout::group_size * g;
                if (group.contains("enabled")) {
                    if (!(e = read_bool(group["enabled"], at_key + ".enabled", flag)).empty()) return e;
                    s.ext[at] = flag ? 1 : 0;
                }
                if (group.contains("port")) {
                    if (!(e = read_port(group["port"], at_key + ".port", port)).empty()) return e;
                    set_ext_u16(s, at + 1, port);
                }
                if (group.contains("from")) {
                    if (!(e = read_ip(group["from"], at_key + ".from", ip)).empty()) return e;
                    set_ext_ip(s, at + 3, ip);
                }
                if (group.contains("to")) {
                    if (!(e = read_ip(group["to"], at_key + ".to", ip)).empty()) return e;
                    set_ext_ip(s, at + 7, ip);
                }
            }
        } else if (k == "lans" && s.link_mode == link_mode::udp_two_lan) {
            // Exactly two objects; inside each, any of the four keys may be left out.
            if (!v.is_array() || v.size() != 2) return "\"link.lans\": expected two objects";
            for (std::size_t lan = 0; lan < 2; ++lan) {
                const json& l = v[lan];
                const std::string at_key = key("lans") + "[" + std::to_string(lan) + "]";
                if (!l.is_object()) return "\"" + at_key + "\": expected an object";
                const std::size_t at = 2 + 12 * lan;
                // Offsets in each 12-byte block: the addresses at 0 and 4, the ports at 8 and 10.
                for (const auto& [name, offset] : {std::pair<const char*, std::size_t>{"from", 0}, {"to", 4}}) {
                    if (!l.contains(name)) continue;
                    if (!(e = read_ip(l[name], at_key + "." + name, ip)).empty()) return e;
                    set_ext_ip(s, at + offset, ip);
                }
                for (const auto& [name, offset] : {std::pair<const char*, std::size_t>{"port", 8}, {"local_port", 10}}) {
                    if (!l.contains(name)) continue;
                    if (!(e = read_port(l[name], at_key + "." + name, port)).empty()) return e;
                    set_ext_u16(s, at + offset, port);
                }
            }
        } else {
            // Names the mode, adding "(extended)" on an extended port, so the error shows which
            // layout refused the key.
            return "\"link\": \"" + k + "\" is not a setting of " +
                   (mode_name(s.link_mode) ? mode_name(s.link_mode) : std::string("this mode")) +
                   (extended ? " (extended)" : "");
        }
    }
    // After a switch to UDP on an extended port `ext_len` stays 0 until `groups` sets it, so such
    // a port must be given its groups.
    if (extended && s.link_mode == link_mode::udp && s.ext_len == 0)
        return "\"link\": a UDP port of this family needs \"groups\"";
    target = s;
    return {};
}

std::string check_link_json(const json& link) {
    if (!link.is_object()) return "\"link\": expected an object";
    // With no usable `mode` the probe starts as a TCP server; an unknown mode name is then refused
    // by `apply_link_json`.
    std::uint8_t mode = link_mode::tcp_server;
    if (link.contains("mode") && link["mode"].is_string())
        for (std::uint8_t v : {link_mode::tcp_server, link_mode::tcp_client, link_mode::udp, link_mode::udp_two_lan})
            if (link["mode"].get<std::string>() == mode_name(v)) mode = v;
    std::string first_error;
    // The object passes if either the plain or the extended layout accepts it; otherwise the plain
    // layout's error is returned.
    for (const bool extended : {false, true}) {
        PortSettings probe;
        probe.link_mode = mode;
        // `udp_two_lan` has only the extended form, so its plain trial gets the extended size too.
        if (extended || mode == link_mode::udp_two_lan) {
            // The trial group count follows the length of the `groups` list, kept between 1 and
            // `max_groups`; without such a list it is 8.
            const int groups = link.contains("groups") && link["groups"].is_array()
                                   ? static_cast<int>(std::clamp<std::size_t>(link["groups"].size(), 1, ext_layout::max_groups))
                                   : 8;
            probe.ext_len = mode == link_mode::tcp_server   ? ext_layout::server_size
                            : mode == link_mode::tcp_client ? ext_layout::client_size
                            : mode == link_mode::udp        ? static_cast<std::uint32_t>(ext_layout::udp_size(groups))
                                                            : ext_layout::two_lan_size;
        }
        // The probe already has the object's mode, so applying it does not clear `ext` again.
        const std::string e = apply_link_json(link, probe);
        if (e.empty()) return {};
        if (first_error.empty()) first_error = e;
    }
    return first_error;
}

// For each direction: `timer_ms` is null unless the timer flag is set, `max_bytes` is null unless
// its flag is set, and the characters appear only with their flag and a length of 1 or 2.
nlohmann::ordered_json delimiters_json(const PortSettings& s) {
    const auto direction = [](std::uint16_t flags, std::uint16_t timer, std::uint8_t len, std::uint8_t c1,
                              std::uint8_t c2, std::uint16_t max, bool sn) {
        nlohmann::ordered_json d = nlohmann::ordered_json::object();
        if (flags & delimiter_flag::timer) {
            // The low 15 bits are the milliseconds, and `automatic_timer` is a separate bit; only
            // serial to network reports `automatic`.
            d["timer_ms"] = timer & 0x7FFF;
            if (sn) d["automatic"] = (timer & delimiter_flag::automatic_timer) != 0;
        } else {
            d["timer_ms"] = nullptr;
        }
        d["max_bytes"] = (flags & delimiter_flag::max_bytes) ? nlohmann::ordered_json(max) : nlohmann::ordered_json(nullptr);
        if ((flags & delimiter_flag::characters) && (len == 1 || len == 2)) {
            const std::uint8_t chars[2] = {c1, c2};
            // Shown as "0x" and the hex digits, e.g. one character 0x0D gives "0x0d".
            d["characters"] = "0x" + hex_of(chars, len);
        } else {
            d["characters"] = nullptr;
        }
        return d;
    };
    // True only when the stored value is 1.
    return {{"new_delimiter", s.new_delimiter == 1},
            {"serial_to_network", direction(s.sn_flags, s.sn_timer, s.sn_len, s.sn_char1, s.sn_char2, s.sn_max_bytes, true)},
            {"network_to_serial", direction(s.ns_flags, s.ns_timer, s.ns_len, s.ns_char1, s.ns_char2, s.ns_max_bytes, false)}};
}

} // namespace nw::cli
