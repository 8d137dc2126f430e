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
};
constexpr std::array kFleetKeys = {"devices", "reboot_seconds", "description"};
constexpr std::array kFaultKeys = {"silent"};

template <std::size_t N>
bool known(const std::array<const char*, N>& keys, const std::string& key) {
    return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; });
}

// Names the device in every message, so that an error in a 512-device file can be found.
class DeviceReader {
public:
    DeviceReader(const json& entry, std::size_t index) : entry_(entry), index_(index) {}

    [[noreturn]] void fail(const std::string& key, const std::string& what) const {
        std::ostringstream out;
        out << "device " << index_;
        if (entry_.is_object() && entry_.contains("ip") && entry_["ip"].is_string())
            out << " (" << entry_["ip"].get<std::string>() << ")";
        if (!key.empty()) out << ", key \"" << key << "\"";
        out << ": " << what;
        throw FleetError(out.str());
    }

    bool has(const char* key) const { return entry_.contains(key) && !entry_[key].is_null(); }

    std::string text(const char* key, std::size_t max_len, const std::string& fallback) const {
        if (!has(key)) return fallback;
        const json& v = entry_[key];
        if (!v.is_string()) fail(key, "expected a string");
        auto s = v.get<std::string>();
        if (s.size() > max_len) fail(key, "longer than " + std::to_string(max_len) + " characters");
        if (s.find('\0') != std::string::npos) fail(key, "contains a NUL character");
        return s;
    }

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

    std::int64_t integer(const char* key, std::int64_t lo, std::int64_t hi, std::int64_t fallback) const {
        if (!has(key)) return fallback;
        const json& v = entry_[key];
        if (!v.is_number_integer()) fail(key, "expected an integer");
        const auto n = v.get<std::int64_t>();
        if (n < lo || n > hi)
            fail(key, "must be " + std::to_string(lo) + ".." + std::to_string(hi) + ", not " + std::to_string(n));
        return n;
    }

    bool flag(const char* key, bool fallback) const {
        if (!has(key)) return fallback;
        const json& v = entry_[key];
        if (v.is_boolean()) return v.get<bool>();
        if (v.is_number_integer() && (v.get<std::int64_t>() == 0 || v.get<std::int64_t>() == 1))
            return v.get<std::int64_t>() == 1;
        fail(key, "expected true or false");
    }

    const json& at(const char* key) const { return entry_[key]; }

private:
    const json& entry_;
    std::size_t index_;
};

bool parse_number(std::string_view text, int& out) {
    if (text.empty() || text.size() > 3) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0 && out <= 255;
}

SimDevice parse_device(const json& entry, std::size_t index, int fleet_reboot_seconds) {
    DeviceReader r(entry, index);
    if (!entry.is_object()) r.fail("", "expected an object");
    for (const auto& item : entry.items())
        if (!known(kDeviceKeys, item.key())) r.fail(item.key(), "unknown key");

    SimDevice d;
    if (!r.has("model")) r.fail("model", "missing");
    d.model = r.text("model", 16, "");
    if (d.model.empty()) r.fail("model", "empty");
    d.ip = r.address("ip", 0, true);

    if (!r.has("mac")) r.fail("mac", "missing");
    const std::string mac_text = r.text("mac", 17, "");
    auto mac = parse_mac(mac_text);
    // The shared parser accepts short forms; a fleet file spells all six bytes.
    if (mac_text.size() != 17 || !mac) r.fail("mac", "expected six bytes as AA:BB:CC:DD:EE:FF");
    d.mac = *mac;

    d.netmask = r.address("netmask", make_ipv4(255, 255, 0, 0));
    d.gateway = r.address("gateway", 0);
    d.host_name = r.text("host_name", 16, "");

    const std::string kernel = r.text("kernel", 7, "1.0");
    const auto dot = kernel.find('.');
    int major = 0, minor = 0;
    if (dot == std::string::npos || !parse_number(std::string_view(kernel).substr(0, dot), major) ||
        !parse_number(std::string_view(kernel).substr(dot + 1), minor))
        r.fail("kernel", "expected \"major.minor\" with numbers 0..255");
    d.kernel_major = static_cast<std::uint8_t>(major);
    d.kernel_minor = static_cast<std::uint8_t>(minor);

    d.port_status = r.text("port_status", 16, "");
    if (d.port_status.find_first_not_of("SACBU") != std::string::npos)
        r.fail("port_status", "letters must be S, A, C, B or U");
    // A terminal server's status letters live inside the firmware text's area (from its 23rd
    // byte), and the workstation reads them there whenever the text names "TerminalSrv"; a longer
    // text would show up as port states.
    d.ap_info = r.text("ap_info", 125, "");
    if (d.ap_info.find("TerminalSrv") != std::string::npos && d.ap_info.size() > 21)
        r.fail("ap_info", "a \"TerminalSrv\" text has at most 21 characters: the port status letters follow it");
    if (!d.port_status.empty() && d.ap_info.find("TerminalSrv") == std::string::npos)
        r.fail("port_status", "only sent by devices whose ap_info contains \"TerminalSrv\"");

    d.dhcp = r.flag("dhcp", false);
    d.serial_ports = static_cast<std::uint8_t>(r.integer("serial_ports", 0, 255, 1));
    d.protocol_level = static_cast<std::uint8_t>(r.integer("protocol_level", 0, 255, 0));
    d.flag89 = static_cast<std::uint8_t>(r.integer("flag89", 0, 255, 0));
    d.user = r.text("user", 20, "admin");
    d.password = r.text("password", 20, "");
    d.alt_ip = r.address("alt_ip", 0);
    d.ip_count = static_cast<std::uint32_t>(r.integer("ip_count", 0, 0xFFFFFFFFll, 0));
    if (r.has("extra_ips")) {
        const json& list = r.at("extra_ips");
        if (!list.is_array()) r.fail("extra_ips", "expected an array of addresses");
        if (list.size() > 2) r.fail("extra_ips", "at most two further addresses fit in a reply");
        for (const json& v : list) {
            auto parsed = v.is_string() ? parse_ipv4(v.get<std::string>()) : std::nullopt;
            if (!parsed) r.fail("extra_ips", "expected dotted address strings");
            d.extra_ips.push_back(*parsed);
        }
    }
    d.reboot_seconds = static_cast<int>(r.integer("reboot_seconds", 0, 3600, fleet_reboot_seconds));
    if (r.has("faults")) {
        const json& faults = r.at("faults");
        if (!faults.is_object()) r.fail("faults", "expected an object such as {\"silent\": true}");
        for (const auto& item : faults.items())
            if (!known(kFaultKeys, item.key())) r.fail("faults", "unknown fault \"" + item.key() + "\"");
        DeviceReader fr(faults, index);
        d.silent = fr.flag("silent", false);
    }
    return d;
}

} // namespace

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
    for (std::size_t i = 0; i < devices.size(); ++i) fleet.devices.push_back(parse_device(devices[i], i, reboot_seconds));
    return fleet;
}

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
    };

    json devices = json::array();
    for (std::size_t i = 0; i < count; ++i) {
        const Kind& kind = kKinds[i % std::size(kKinds)];
        const auto n = static_cast<std::uint32_t>(i + 1);
        const MacAddress mac = {0x02, 0x4E, 0x57, static_cast<std::uint8_t>(n >> 16),
                                static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        char host[17];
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
        if (*kind.status) d["port_status"] = kind.status;
        devices.push_back(std::move(d));
    }
    return json{{"description", "generated fleet of " + std::to_string(count) + " devices"},
                {"devices", std::move(devices)}};
}

std::vector<Ipv4> fleet_addresses(const Fleet& fleet) {
    std::vector<Ipv4> out;
    std::set<Ipv4> seen;
    for (const SimDevice& d : fleet.devices)
        for (Ipv4 ip : d.addresses())
            if (seen.insert(ip).second) out.push_back(ip);
    return out;
}

} // namespace nw::sim
