#include "fleet.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace nw::sim {

using nlohmann::json;

bool in_test_range(Ipv4 ip) { return (ipv4_host(ip) & 0xFFFE0000u) == 0xC6120000u; }

// Zero addresses are skipped, so an unset alt_ip adds nothing. The order is ip, alt_ip, then
// extra_ips, and duplicates stay in the list; fleet_addresses removes them across the fleet.
std::vector<Ipv4> SimDevice::addresses() const {
    std::vector<Ipv4> out;
    if (ip != 0) out.push_back(ip);
    if (alt_ip != 0) out.push_back(alt_ip);
    for (Ipv4 extra : extra_ips)
        if (extra != 0) out.push_back(extra);
    return out;
}

namespace {

// Keys a device entry may carry; anything else is a typo worth an error rather than a silent
// default.
constexpr std::array kDeviceKeys = {
    "model",      "ip",        "mac",          "netmask",        "gateway", "host_name",
    "kernel",     "ap_info",   "port_status",  "dhcp",           "serial_ports",
    "protocol_level", "flag89", "user",        "password",       "alt_ip",  "ip_count",
    "extra_ips",  "reboot_seconds", "faults",  "note",
    "config_type", "probe_ports", "greeting", "snmp_name", "snmp_location", "snmp_contact",
    "udp_groups", "ports", "port_replies", "firmware", "serial_peer",
};
// The nested objects have their own key lists, checked the same way as a device entry so that a
// misspelt fault or port field fails loudly.
constexpr std::array kFirmwareKeys = {"login", "magic", "faults"};
constexpr std::array kFirmwareFaultKeys = {"refuse",       "reject_login",          "wrong_magic",
                                           "reject_image", "close_at_end",          "close_midway",
                                           "lu_close_after_header", "lu_refuse_header", "ack_delay_ms"};
constexpr std::array kFleetKeys = {"devices", "reboot_seconds", "description"};
constexpr std::array kFaultKeys = {"silent", "no_answer", "close_after_greeting", "drop_mid_exchange",
                                   "split_replies", "record_segments", "echo_differs", "reply_delay_ms"};
constexpr std::array kConfigTypes = {"Normal", "ZEMA_Normal", "ZEMA_Special", "Lu_Normal", "Lu_Special"};
constexpr std::array kPortKeys = {
    "type", "type_caps", "baud", "data_bits", "stop_bits", "parity", "flow_control", "keep_serial_buffer",
    "virtual_com", "extra_word", "alias", "lan_port", "sn_delim_kind", "sn_delim_value", "ns_delim_kind",
    "ns_delim_value", "new_delimiter", "sn_flags", "sn_timer", "sn_len", "sn_char1", "sn_char2", "sn_max_bytes",
    "ns_flags", "ns_timer", "ns_len", "ns_char1", "ns_char2", "ns_max_bytes", "link_mode", "link_port",
    "filter_ip", "link_ip", "udp_local_port", "max_connections", "dest2_enabled", "dest2_ip", "dest2_port",
    "udp_groups", "note",
};
constexpr std::array kGroupKeys = {"enabled", "port", "from", "to"};

// An exact, case-sensitive linear search; the lists are short, so nothing faster is needed.
template <std::size_t N>
bool known(const std::array<const char*, N>& keys, const std::string& key) {
    return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; });
}

// Names the device in every message, so that an error in a 512-device file can be found.
class DeviceReader {
public:
    // The entry is held by reference, so the json value must outlive the reader. A non-empty where
    // replaces the "(ip)" suffix in messages, for nested objects such as "port 2 group 1".
    DeviceReader(const json& entry, std::size_t index, std::string where = {})
        : entry_(entry), index_(index), where_(std::move(where)) {}

    [[noreturn]] void fail(const std::string& key, const std::string& what) const {
        std::ostringstream out;
        out << "device " << index_;
        if (!where_.empty()) out << " " << where_;
        else if (entry_.is_object() && entry_.contains("ip") && entry_["ip"].is_string())
            out << " (" << entry_["ip"].get<std::string>() << ")";
        if (!key.empty()) out << ", key \"" << key << "\"";
        out << ": " << what;
        throw FleetError(out.str());
    }

    // A key given as JSON null counts as absent, so the caller's fallback applies exactly as if
    // the key were missing.
    bool has(const char* key) const { return entry_.contains(key) && !entry_[key].is_null(); }

    // The length limit counts bytes of the UTF-8 string, not characters. Embedded NULs are refused
    // so the text can later be handled as a C string.
    std::string text(const char* key, std::size_t max_len, const std::string& fallback) const {
        if (!has(key)) return fallback;
        const json& v = entry_[key];
        if (!v.is_string()) fail(key, "expected a string");
        auto s = v.get<std::string>();
        if (s.size() > max_len) fail(key, "longer than " + std::to_string(max_len) + " characters");
        if (s.find('\0') != std::string::npos) fail(key, "contains a NUL character");
        return s;
    }

    // required only matters when the key is absent or null; a present value must always be a
    // dotted string that parse_ipv4 accepts.
    Ipv4 address(const char* key, Ipv4 fallback, bool required = false) const {
        if (!has(key)) {
            if (required) fail(key, "missing");
            return fallback;
        }
        const json& v = entry_[key];
        if (!v.is_string()) fail(key, "expected a dotted address string");
        auto parsed = parse_ipv4(v.get<std::string>());
        if (!parsed) fail(key, "not a dotted IPv4 address: \"" + v.get<std::string>() + "\"");
        return *parsed;
    }

    // Only JSON integers pass, so 9600.0 or "9600" fails. lo and hi are inclusive, and the message
    // gives the range and the value, for example must be 1..4, not 7.
    std::int64_t integer(const char* key, std::int64_t lo, std::int64_t hi, std::int64_t fallback) const {
        if (!has(key)) return fallback;
        const json& v = entry_[key];
        if (!v.is_number_integer()) fail(key, "expected an integer");
        const auto n = v.get<std::int64_t>();
        if (n < lo || n > hi)
            fail(key, "must be " + std::to_string(lo) + ".." + std::to_string(hi) + ", not " + std::to_string(n));
        return n;
    }

    // Accepts true/false or the integers 0 and 1; 2 or "yes" fails. The end needs no return
    // because fail never returns.
    bool flag(const char* key, bool fallback) const {
        if (!has(key)) return fallback;
        const json& v = entry_[key];
        if (v.is_boolean()) return v.get<bool>();
        if (v.is_number_integer() && (v.get<std::int64_t>() == 0 || v.get<std::int64_t>() == 1))
            return v.get<std::int64_t>() == 1;
        fail(key, "expected true or false");
    }

    // In the shown code it is called only after has() has confirmed the key.
    const json& at(const char* key) const { return entry_[key]; }

private:
    const json& entry_;
    std::size_t index_;
    std::string where_;
};

// Takes one to three decimal digits that must make up the whole text and lie in 0..255. "12a"
// fails the end check, "256" fails the range, "-1" ends up below zero, and "007" gives 7.
bool parse_number(std::string_view text, int& out) {
    if (text.empty() || text.size() > 3) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0 && out <= 255;
}

// A port as the family starts it; the fleet entry's "ports" change what they name.
SimPort default_port(const SimDevice& d, int number) {
    SimPort p;
    p.link_port = static_cast<std::uint16_t>(4000 + number);
    if (d.zema_family()) p.lan_port = static_cast<std::uint8_t>((number - 1) % 2 + 1);
    p.udp_groups.resize(static_cast<std::size_t>(d.udp_groups));
    return p;
}

// Each field is passed as its own fallback, so a key left out keeps the value from default_port.
// link_mode alone has a narrower range of 1..4.
void parse_port(const json& entry, std::size_t index, int number, SimPort& p, int max_groups) {
    DeviceReader r(entry, index, "port " + std::to_string(number));
    if (!entry.is_object()) r.fail("", "expected an object");
    for (const auto& item : entry.items())
        if (!known(kPortKeys, item.key())) r.fail(item.key(), "unknown key");
    const auto u8 = [&](const char* key, std::uint8_t& field) {
        field = static_cast<std::uint8_t>(r.integer(key, 0, 255, field));
    };
    const auto u16 = [&](const char* key, std::uint16_t& field) {
        field = static_cast<std::uint16_t>(r.integer(key, 0, 65535, field));
    };
    u8("type", p.type);
    u8("type_caps", p.type_caps);
    p.baud = static_cast<std::uint32_t>(r.integer("baud", 0, 0xFFFFFFFFll, p.baud));
    u8("data_bits", p.data_bits);
    u8("stop_bits", p.stop_bits);
    u8("parity", p.parity);
    u8("flow_control", p.flow_control);
    u8("keep_serial_buffer", p.keep_serial_buffer);
    u8("virtual_com", p.virtual_com);
    u16("extra_word", p.extra_word);
    p.alias = r.text("alias", 6, p.alias);
    u8("lan_port", p.lan_port);
    u8("sn_delim_kind", p.sn_delim_kind);
    u16("sn_delim_value", p.sn_delim_value);
    u8("ns_delim_kind", p.ns_delim_kind);
    u16("ns_delim_value", p.ns_delim_value);
    p.new_delimiter = r.flag("new_delimiter", p.new_delimiter);
    u16("sn_flags", p.sn_flags);
    u16("sn_timer", p.sn_timer);
    u8("sn_len", p.sn_len);
    u8("sn_char1", p.sn_char1);
    u8("sn_char2", p.sn_char2);
    u16("sn_max_bytes", p.sn_max_bytes);
    u16("ns_flags", p.ns_flags);
    u16("ns_timer", p.ns_timer);
    u8("ns_len", p.ns_len);
    u8("ns_char1", p.ns_char1);
    u8("ns_char2", p.ns_char2);
    u16("ns_max_bytes", p.ns_max_bytes);
    p.link_mode = static_cast<std::uint8_t>(r.integer("link_mode", 1, 4, p.link_mode));
    u16("link_port", p.link_port);
    u8("filter_ip", p.filter_ip);
    p.link_ip = r.address("link_ip", p.link_ip);
    u16("udp_local_port", p.udp_local_port);
    p.max_connections = static_cast<std::uint32_t>(r.integer("max_connections", 0, 0xFFFFFFFFll, p.max_connections));
    p.dest2_enabled = r.flag("dest2_enabled", p.dest2_enabled);
    p.dest2_ip = r.address("dest2_ip", p.dest2_ip);
    u16("dest2_port", p.dest2_port);
    if (r.has("udp_groups")) {
        const json& groups = r.at("udp_groups");
        if (!groups.is_array()) r.fail("udp_groups", "expected an array of groups");
        // max_groups is the size default_port gave p.udp_groups, so this limit keeps
        // p.udp_groups[g] below within the vector.
        if (groups.size() > static_cast<std::size_t>(max_groups))
            r.fail("udp_groups", "more groups than the device's udp_groups (" + std::to_string(max_groups) + ")");
        for (std::size_t g = 0; g < groups.size(); ++g) {
            DeviceReader gr(groups[g], index, "port " + std::to_string(number) + " group " + std::to_string(g + 1));
            if (!groups[g].is_object()) gr.fail("", "expected an object");
            for (const auto& item : groups[g].items())
                if (!known(kGroupKeys, item.key())) gr.fail(item.key(), "unknown key");
            SimUdpGroup& group = p.udp_groups[g];
            // A listed group is enabled unless it says otherwise. A missing "to" equals "from",
            // which gives a one-address range.
            group.enabled = gr.flag("enabled", true);
            group.port = static_cast<std::uint16_t>(gr.integer("port", 0, 65535, 0));
            group.from = gr.address("from", 0);
            group.to = gr.address("to", group.from);
        }
    }
}

// Runs after protocol_level, serial_ports and model are read, because the defaults below depend on
// them.
void parse_config_side(const DeviceReader& r, const json& entry, std::size_t index, SimDevice& d) {
    // The default config type follows protocol_level: 2 gives ZEMA_Normal, 3 Lu_Normal, 4
    // Lu_Special, and 0, 1 or anything above 4 gives Normal.
    const auto by_level = [&]() -> std::string {
        switch (d.protocol_level) {
        case 2: return "ZEMA_Normal";
        case 3: return "Lu_Normal";
        case 4: return "Lu_Special";
        default: return "Normal";
        }
    };
    d.config_type = r.text("config_type", 16, by_level());
    if (!known(kConfigTypes, d.config_type))
        r.fail("config_type", "one of Normal, ZEMA_Normal, ZEMA_Special, Lu_Normal, Lu_Special");
    // An explicit list may hold only the three firmware ports. Without one, a single port is
    // chosen by config type: 55955 for Lu_Normal, 55950 for Lu_Special, 55952 for the others.
    if (r.has("probe_ports")) {
        const json& list = r.at("probe_ports");
        if (!list.is_array()) r.fail("probe_ports", "expected an array of ports");
        for (const json& v : list) {
            if (!v.is_number_integer() ||
                (v.get<std::int64_t>() != 55955 && v.get<std::int64_t>() != 55952 && v.get<std::int64_t>() != 55950))
                r.fail("probe_ports", "probe ports are 55955, 55952 and 55950");
            d.probe_ports.push_back(static_cast<std::uint16_t>(v.get<std::int64_t>()));
        }
    } else {
        d.probe_ports = {static_cast<std::uint16_t>(d.config_type == "Lu_Normal"    ? 55955
                                                    : d.config_type == "Lu_Special" ? 55950
                                                                                    : 55952)};
    }
    // The default greeting is the model name followed by " configuration port".
    d.greeting = r.text("greeting", 512, d.model + " configuration port");
    const std::string peer = r.text("serial_peer", 8, "off");
    if (peer != "off" && peer != "echo") r.fail("serial_peer", "expected \"off\" or \"echo\"");
    d.serial_echo = peer == "echo";
    d.snmp_name = r.text("snmp_name", 16, "");
    d.snmp_location = r.text("snmp_location", 16, "");
    d.snmp_contact = r.text("snmp_contact", 16, "");
    // Twelve groups (134 bytes of link data) still fit a 300-byte set request.
    d.udp_groups = static_cast<int>(r.integer("udp_groups", 1, 12, 8));
    // Must come after udp_groups is read, since default_port sizes each port's group list from it.
    // serial_ports 0 leaves no ports.
    for (int n = 1; n <= d.serial_ports; ++n) d.ports.push_back(default_port(d, n));
    if (r.has("ports")) {
        const json& ports = r.at("ports");
        if (!ports.is_array()) r.fail("ports", "expected an array of port objects");
        // A shorter "ports" array is allowed; the remaining ports keep their defaults. ports[i]
        // describes port i + 1.
        if (ports.size() > d.ports.size()) r.fail("ports", "more entries than serial_ports");
        for (std::size_t i = 0; i < ports.size(); ++i)
            parse_port(ports[i], index, static_cast<int>(i + 1), d.ports[i], d.udp_groups);
    }
    (void)entry;
}

// The magic defaults to the first 16 characters of the model and is set before the early return,
// so a device without a "firmware" object still has one.
void parse_firmware_side(const DeviceReader& r, std::size_t index, SimDevice& d) {
    d.firmware.magic = d.model.substr(0, 16);
    if (!r.has("firmware")) return;
    const json& fw = r.at("firmware");
    DeviceReader fr(fw, index, "firmware");
    if (!fw.is_object()) fr.fail("", "expected an object");
    for (const auto& item : fw.items())
        if (!known(kFirmwareKeys, item.key())) fr.fail(item.key(), "unknown key");
    d.firmware.login = fr.flag("login", false);
    d.firmware.magic = fr.text("magic", 16, d.firmware.magic);
    // Only an explicit empty "magic" can reach this, since the model-based default is never empty.
    if (d.firmware.magic.empty()) fr.fail("magic", "empty");
    // Without a "faults" object the firmware faults keep the values SimFirmwareFaults starts with;
    // with one, each flag not named reads false.
    if (fr.has("faults")) {
        const json& faults = fr.at("faults");
        DeviceReader ff(faults, index, "firmware faults");
        if (!faults.is_object()) ff.fail("", "expected an object such as {\"refuse\": true}");
        for (const auto& item : faults.items())
            if (!known(kFirmwareFaultKeys, item.key())) ff.fail(item.key(), "unknown fault");
        SimFirmwareFaults& f = d.firmware.faults;
        f.refuse = ff.flag("refuse", false);
        f.reject_login = ff.flag("reject_login", false);
        f.wrong_magic = ff.flag("wrong_magic", false);
        f.reject_image = ff.flag("reject_image", false);
        f.close_at_end = ff.flag("close_at_end", false);
        f.close_midway = ff.flag("close_midway", false);
        f.lu_close_after_header = ff.flag("lu_close_after_header", false);
        f.lu_refuse_header = ff.flag("lu_refuse_header", false);
        f.ack_delay_ms = static_cast<int>(ff.integer("ack_delay_ms", 0, 10000, 0));
    }
}

// Unknown keys are rejected before any value is read, so a typo is reported even if other values
// are also wrong.
SimDevice parse_device(const json& entry, std::size_t index, int fleet_reboot_seconds) {
    DeviceReader r(entry, index);
    if (!entry.is_object()) r.fail("", "expected an object");
    for (const auto& item : entry.items())
        if (!known(kDeviceKeys, item.key())) r.fail(item.key(), "unknown key");

    SimDevice d;
    // Checked apart from text() because its empty fallback would otherwise hide a missing model as
    // an empty one.
    if (!r.has("model")) r.fail("model", "missing");
    d.model = r.text("model", 16, "");
    if (d.model.empty()) r.fail("model", "empty");
    d.ip = r.address("ip", 0, true);

    if (!r.has("mac")) r.fail("mac", "missing");
    const std::string mac_text = r.text("mac", 17, "");
    auto mac = parse_mac(mac_text);
    // The shared parser accepts short forms; a fleet file spells all six bytes.
    if (mac_text.size() != 17 || !mac) r.fail("mac", "expected six bytes as AA:BB:CC:DD:EE:FF");
    // fail never returns, so mac holds a value here.
    d.mac = *mac;

    d.netmask = r.address("netmask", make_ipv4(255, 255, 0, 0));
    d.gateway = r.address("gateway", 0);
    d.host_name = r.text("host_name", 16, "");

    // Seven characters fit "255.255". The split is at the first dot, so "3.1" gives 3 and 1, while
    // "3.1.2" fails because "1.2" is not a whole number.
    const std::string kernel = r.text("kernel", 7, "1.0");
    const auto dot = kernel.find('.');
    int major = 0, minor = 0;
    if (dot == std::string::npos || !parse_number(std::string_view(kernel).substr(0, dot), major) ||
        !parse_number(std::string_view(kernel).substr(dot + 1), minor))
        r.fail("kernel", "expected \"major.minor\" with numbers 0..255");
    d.kernel_major = static_cast<std::uint8_t>(major);
    d.kernel_minor = static_cast<std::uint8_t>(minor);

    d.port_status = r.text("port_status", 16, "");
    // An empty status is allowed; otherwise only the letters S, A, C, B and U may appear, in any
    // order and number.
    if (d.port_status.find_first_not_of("SACBU") != std::string::npos)
        r.fail("port_status", "letters must be S, A, C, B or U");
    // A terminal server's status letters live inside the firmware text's area (from its 23rd
    // byte), and the workstation reads them there whenever the text names "TerminalSrv"; a longer
    // text would show up as port states.
    d.ap_info = r.text("ap_info", 125, "");
    if (d.ap_info.find("TerminalSrv") != std::string::npos && d.ap_info.size() > 21)
        r.fail("ap_info", "a \"TerminalSrv\" text has at most 21 characters: the port status letters follow it");
    // Status letters are only accepted together with a "TerminalSrv" text, the only case in which
    // they are read.
    if (!d.port_status.empty() && d.ap_info.find("TerminalSrv") == std::string::npos)
        r.fail("port_status", "only sent by devices whose ap_info contains \"TerminalSrv\"");

    d.dhcp = r.flag("dhcp", false);
    // serial_ports defaults to 1, and the port list built in parse_config_side has this many
    // entries.
    d.serial_ports = static_cast<std::uint8_t>(r.integer("serial_ports", 0, 255, 1));
    d.protocol_level = static_cast<std::uint8_t>(r.integer("protocol_level", 0, 255, 0));
    d.flag89 = static_cast<std::uint8_t>(r.integer("flag89", 0, 255, 0));
    {
        // "family" sets family_replies_only; any value other than these two words fails.
        const std::string replies = r.text("port_replies", 8, "all");
        if (replies != "all" && replies != "family") r.fail("port_replies", "expected \"all\" or \"family\"");
        d.family_replies_only = replies == "family";
    }
    d.user = r.text("user", 20, "admin");
    d.password = r.text("password", 20, "");
    d.alt_ip = r.address("alt_ip", 0);
    d.ip_count = static_cast<std::uint32_t>(r.integer("ip_count", 0, 0xFFFFFFFFll, 0));
    if (r.has("extra_ips")) {
        const json& list = r.at("extra_ips");
        if (!list.is_array()) r.fail("extra_ips", "expected an array of addresses");
        if (list.size() > 2) r.fail("extra_ips", "at most two further addresses fit in a reply");
        for (const json& v : list) {
            // A non-string element becomes nullopt and so fails with the same message as a
            // malformed address.
            auto parsed = v.is_string() ? parse_ipv4(v.get<std::string>()) : std::nullopt;
            if (!parsed) r.fail("extra_ips", "expected dotted address strings");
            d.extra_ips.push_back(*parsed);
        }
    }
    // A device may override the fleet-wide reboot time, within the same 0..3600 range.
    d.reboot_seconds = static_cast<int>(r.integer("reboot_seconds", 0, 3600, fleet_reboot_seconds));
    if (r.has("faults")) {
        const json& faults = r.at("faults");
        if (!faults.is_object()) r.fail("faults", "expected an object such as {\"silent\": true}");
        for (const auto& item : faults.items())
            if (!known(kFaultKeys, item.key())) r.fail("faults", "unknown fault \"" + item.key() + "\"");
        // This reader has no where text, and "ip" is not an allowed fault key, so its messages
        // name only the device index.
        DeviceReader fr(faults, index);
        // "silent" is read from the faults object but stored on the device itself, not in
        // config_faults.
        d.silent = fr.flag("silent", false);
        SimConfigFaults& f = d.config_faults;
        f.no_answer = fr.flag("no_answer", false);
        f.close_after_greeting = fr.flag("close_after_greeting", false);
        f.drop_mid_exchange = fr.flag("drop_mid_exchange", false);
        f.split_replies = fr.flag("split_replies", false);
        f.record_segments = fr.flag("record_segments", false);
        f.echo_differs = fr.flag("echo_differs", false);
        f.reply_delay_ms = static_cast<int>(fr.integer("reply_delay_ms", 0, 10000, 0));
    }
    // Config side before firmware side. Both need model, protocol_level and serial_ports, which
    // are already set here.
    parse_config_side(r, entry, index, d);
    parse_firmware_side(r, index, d);
    return d;
}

} // namespace

// The fleet-wide reboot_seconds defaults to 5 and becomes each device's default. A present but
// null value fails the integer check.
Fleet parse_fleet(const json& doc) {
    if (!doc.is_object()) throw FleetError("fleet: expected an object with a \"devices\" array");
    for (const auto& item : doc.items())
        if (!known(kFleetKeys, item.key())) throw FleetError("fleet: unknown key \"" + item.key() + "\"");
    int reboot_seconds = 5;
    if (doc.contains("reboot_seconds")) {
        const json& v = doc["reboot_seconds"];
        if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 3600)
            throw FleetError("fleet: \"reboot_seconds\" must be an integer 0..3600");
        reboot_seconds = static_cast<int>(v.get<std::int64_t>());
    }
    if (!doc.contains("devices") || !doc["devices"].is_array())
        throw FleetError("fleet: missing \"devices\" array");
    const json& devices = doc["devices"];
    if (devices.size() > kMaxFleetDevices)
        throw FleetError("fleet: more than " + std::to_string(kMaxFleetDevices) + " devices");
    Fleet fleet;
    fleet.devices.reserve(devices.size());
    // Devices keep their file order, and the zero-based index i is the number shown in error
    // messages.
    for (std::size_t i = 0; i < devices.size(); ++i) fleet.devices.push_back(parse_device(devices[i], i, reboot_seconds));
    return fleet;
}

// Parsing with exceptions off yields a discarded value for bad JSON. FleetErrors from the checks
// are thrown again with the path in front.
Fleet load_fleet(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FleetError(path + ": cannot open");
    json doc = json::parse(in, nullptr, false);
    if (doc.is_discarded()) throw FleetError(path + ": not valid JSON");
    try {
        return parse_fleet(doc);
    } catch (const FleetError& e) {
        throw FleetError(path + ": " + e.what());
    }
}

json generate_fleet(std::size_t count, Ipv4 base) {
    if (count == 0 || count > kMaxGeneratedDevices)
        throw FleetError("generate: count must be 1.." + std::to_string(kMaxGeneratedDevices));
    const std::uint32_t first = ipv4_host(base);
    if (!in_test_range(base) || first + (count - 1) < first || !in_test_range(ipv4_from_host(first + static_cast<std::uint32_t>(count - 1))))
        throw FleetError("generate: every address must lie in 198.18.0.0/15");

    struct Kind {
        const char* model;
        int ports;
        const char* ap_info;
        const char* status;
        const char* kernel;
        int protocol_level;
    };
    // A mix of the families the utility tells apart by model name.
    static constexpr Kind kKinds[] = {
        {"NS-2104", 4, "TerminalSrv V2.14", "SACB", "3.1", 1},
        {"NS-1101", 1, "ModbusGW V1.2", "", "2.7", 1},
        {"ZEMA-4000", 2, "ZEMA Serial Server V4.03", "", "4.0", 2},
        {"Lu1234", 1, "Lu Firmware 1.0.8", "", "1.2", 3},
        {"Lu5620-X", 2, "Lu Firmware 2.3.1", "", "1.5", 4},
        {"NS-3108", 8, "TerminalSrv V3.02", "SSUUCCAB", "3.4", 0},
        {"NS-3116", 16, "TerminalSrv V3.02", "SSSSUUUUCCCCAABB", "3.4", 1},
    };

    json devices = json::array();
    for (std::size_t i = 0; i < count; ++i) {
        // The kinds repeat in turn, so device 8 is again an NS-2104 and device 14 an NS-3108.
        const Kind& kind = kKinds[i % std::size(kKinds)];
        const auto n = static_cast<std::uint32_t>(i + 1);
        // The first byte 0x02 sets the locally administered bit. The last three bytes hold n, so
        // device 1 ends in 00:00:01 and each MAC differs within 24 bits.
        const MacAddress mac = {0x02, 0x4E, 0x57, static_cast<std::uint8_t>(n >> 16),
                                static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        char host[17];
        // Gives "sim-0001" for device 1. Larger numbers get more digits, and the 17-byte buffer
        // holds the 16-character limit parse_device applies to host_name.
        std::snprintf(host, sizeof host, "sim-%04u", static_cast<unsigned>(n));
        json d = {
            {"model", kind.model},
            {"ip", format_ipv4(ipv4_from_host(first + static_cast<std::uint32_t>(i)))},
            {"mac", format_mac_always(mac)},
            {"netmask", "255.254.0.0"},
            {"gateway", "198.18.0.1"},
            {"host_name", host},
            {"kernel", kind.kernel},
            {"ap_info", kind.ap_info},
            {"serial_ports", kind.ports},
            {"protocol_level", kind.protocol_level},
        };
        // Only the TerminalSrv kinds have status letters, one per port: "SACB" for the four-port
        // NS-2104, sixteen letters for the NS-3116.
        if (*kind.status) d["port_status"] = kind.status;
        devices.push_back(std::move(d));
    }
    return json{{"description", "generated fleet of " + std::to_string(count) + " devices"},
                {"devices", std::move(devices)}};
}

// Keeps the first-seen order and drops an address that appears again, whether on the same device
// or on another.
std::vector<Ipv4> fleet_addresses(const Fleet& fleet) {
    std::vector<Ipv4> out;
    std::set<Ipv4> seen;
    for (const SimDevice& d : fleet.devices)
        for (Ipv4 ip : d.addresses())
            if (seen.insert(ip).second) out.push_back(ip);
    return out;
}

} // namespace nw::sim
