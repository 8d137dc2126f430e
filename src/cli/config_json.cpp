#include "config_json.h"

#include "common/fixed_text.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace nw::cli {

std::optional<std::string> read_small_file(const std::string& path) {
    constexpr std::uintmax_t kLimit = 1 << 20;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > kLimit || ec)
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    return text;
}

namespace {

using nlohmann::json;

std::string text_of(const char* text, std::size_t size) {
    return std::string(text, strnlen(text, size));
}

std::string hex_of(const std::uint8_t* data, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 0xF]);
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One numeric field: its key, its range and where it goes.
struct NumberField {
    const char* key;
    std::uint64_t max;
    std::function<std::uint64_t(const PortSettings&)> get;
    std::function<void(PortSettings&, std::uint64_t)> set;
};

#define NW_FIELD(name, max)                                                                                    \
    NumberField {                                                                                              \
#name, max, [](const PortSettings& s) { return static_cast<std::uint64_t>(s.name); },                        \
            [](PortSettings& s, std::uint64_t v) { s.name = static_cast<decltype(s.name)>(v); } \
    }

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
    out["alias"] = text_of(s.alias, sizeof s.alias);
    number("link_mode");
    out["link_ip"] = format_ipv4(s.link_ip);
    number("link_port");
    number("filter_ip");
    number("udp_local_port");
    const std::size_t ext_len = std::min<std::size_t>(s.ext_len, sizeof s.ext);
    out["ext"] = hex_of(s.ext, ext_len);
    out["ext_len"] = s.ext_len;
    return out;
}

std::string apply_port_settings_json(const json& doc, PortSettings& target) {
    if (!doc.is_object()) return "expected a JSON object of port settings";
    PortSettings s = target;
    for (const auto& item : doc.items()) {
        const std::string& key = item.key();
        const json& v = item.value();
        bool known = false;
        for (const NumberField& f : numbers()) {
            if (key != f.key) continue;
            known = true;
            if (v.is_boolean() && key == "new_delimiter") {
                f.set(s, v.get<bool>() ? 1 : 0);
                break;
            }
            if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<std::int64_t>() >= 0))
                return "\"" + key + "\": expected a number 0.." + std::to_string(f.max);
            const auto n = v.get<std::uint64_t>();
            if (n > f.max) return "\"" + key + "\": must be 0.." + std::to_string(f.max);
            f.set(s, n);
        }
        if (known) continue;
        if (key == "alias") {
            if (!v.is_string()) return "\"alias\": expected a string";
            const std::string text = v.get<std::string>();
            if (text.size() > 6) return "\"alias\": at most 6 characters";
            if (text.find('\0') != std::string::npos) return "\"alias\": contains a NUL character";
            put_bounded_text(s.alias, sizeof s.alias, text);
        } else if (key == "link_ip") {
            const auto ip = v.is_string() ? parse_ipv4(v.get<std::string>()) : std::nullopt;
            if (!ip) return "\"link_ip\": expected a dotted IPv4 address";
            s.link_ip = *ip;
        } else if (key == "ext" || key == "ext_len") {
            // Handled together below.
        } else {
            return "unknown key \"" + key + "\"";
        }
    }
    if (doc.contains("ext")) {
        const json& v = doc["ext"];
        if (!v.is_string()) return "\"ext\": expected a hex string";
        const std::string text = v.get<std::string>();
        if (text.size() % 2 != 0 || text.size() / 2 > sizeof s.ext)
            return "\"ext\": at most 256 bytes of hex digits";
        std::uint8_t bytes[sizeof s.ext] = {};
        for (std::size_t i = 0; i < text.size(); i += 2) {
            const int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
            if (hi < 0 || lo < 0) return "\"ext\": not a hex string";
            bytes[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
        }
        const std::size_t n = text.size() / 2;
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

} // namespace nw::cli
