/*
 * Converts between the virtual COM list in memory and Devices.ini, and builds the list's display
 * rows. parse_devices_ini and devices_ini_document are the two directions over an IniDocument.
 * load_devices_ini and save_devices_ini wrap them with file access: the loader moves an unusable
 * file aside with free_aside_name before returning whatever it could read. Text fields pass
 * through one_line in both directions. vcom_rows asks vcom_mapping_text and vcom_remark_text for
 * each port whose state is not "not selected".
 */
#include "vcom/vcom_list.h"

#include "common/fixed_text.h"
#include "vcom/vcom_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace nw {

namespace {

// Buffer sizes the texts are read with, terminating zero included.
constexpr std::size_t kLongTextBuffer = 63;  // MODEL, HOSTNAME
constexpr std::size_t kShortTextBuffer = 31; // IP, Port<k>MapCOM

// Callers pass the index from 1: section_of(1) is "Device1".
std::string section_of(std::size_t index) {
    return "Device" + std::to_string(index);
}
// port_key(3, "Local") is "Port3Local".
std::string port_key(int port, const char* what) {
    return "Port" + std::to_string(port) + what;
}

// Texts from devices go into a line of their own: a line break or NUL would split it.
std::string one_line(std::string text) {
    // Each CR, LF or NUL becomes a space, so the length stays the same.
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return text;
}

// Tries ".bad", then ".bad.2" up to ".bad.100", returning the first name that does not exist; when
// all of them exist, plain ".bad" is returned.
std::filesystem::path free_aside_name(const std::filesystem::path& path) {
    std::error_code ec;
    for (int n = 1; n <= 100; ++n) {
        std::filesystem::path candidate = path.string() + (n == 1 ? ".bad" : ".bad." + std::to_string(n));
        if (!std::filesystem::exists(candidate, ec)) return candidate;
    }
    return path.string() + ".bad";
}

} // namespace

// A negative count is stored in port_count as given, but the arrays are sized 0. Existing entries
// are kept and new ones are 0, which for state is kVcomPortDisabled.
void VcomDevice::resize_ports(std::int32_t count) {
    port_count = count;
    const auto n = static_cast<std::size_t>(count < 0 ? 0 : count);
    for (auto* v : {&map_com, &tcp_port, &mode, &restore, &state})
        v->resize(n, 0);
}

std::string VcomDevice::model_text() const {
    return bounded_text(model, sizeof model);
}
std::string VcomDevice::ip() const {
    return bounded_text(ip_text, sizeof ip_text);
}
std::string VcomDevice::host_name_text() const {
    return bounded_text(host_name, sizeof host_name);
}

// Example: map_com 5 with state enabled gives "COM5"; the same port disabled gives "[Disabled]";
// port 0, a port past the arrays, or map_com 0 gives "---".
std::string vcom_mapping_text(const VcomDevice& d, int port) {
    const auto i = static_cast<std::size_t>(port - 1);
    if (port < 1 || i >= d.map_com.size() || d.map_com[i] == 0) return "---";
    if (d.state[i] == kVcomPortDisabled) return "[Disabled]";
    return "COM" + std::to_string(d.map_com[i]);
}

// Mode 1 is "Server Mode" and any other value is "Client Mode": tcp_port 4660 with mode 1 gives
// "TCP port = 4660, Server Mode". A mapped, enabled port with tcp_port 0 gets an empty remark.
std::string vcom_remark_text(const VcomDevice& d, int port) {
    const auto i = static_cast<std::size_t>(port - 1);
    if (port < 1 || i >= d.map_com.size() || d.map_com[i] == 0) return "";
    if (d.state[i] == kVcomPortDisabled) return " -";
    if (d.tcp_port[i] == 0) return "";
    return "TCP port = " + std::to_string(d.tcp_port[i]) + ", " +
           (d.mode[i] == 1 ? "Server Mode" : "Client Mode");
}

// The loop runs over state.size(), not port_count, so a negative port_count gives no rows;
// VcomRow::device is the index from 0.
std::vector<VcomRow> vcom_rows(const std::vector<VcomDevice>& devices) {
    std::vector<VcomRow> rows;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const VcomDevice& d = devices[i];
        for (std::size_t k = 0; k < d.state.size(); ++k) {
            if (d.state[k] == kVcomPortNotSelected) continue;
            const int port = static_cast<int>(k + 1);
            rows.push_back(VcomRow{i, port, d.model_text(), d.ip(), d.host_name_text(),
                                   vcom_mapping_text(d, port), vcom_remark_text(d, port)});
        }
    }
    return rows;
}

// A negative total silently becomes 0; only a total above kMaxVcomDevices is reported, and it is
// then cut to that limit.
VcomListRead parse_devices_ini(const IniDocument& doc) {
    VcomListRead out;
    std::int32_t count = doc.get_int("TOTAL", "DEVICES", 0);
    if (count < 0) count = 0;
    if (count > kMaxVcomDevices) {
        out.problems.push_back("[TOTAL] DEVICES: " + std::to_string(count) + " is more than " +
                               std::to_string(kMaxVcomDevices));
        count = kMaxVcomDevices;
    }
    for (std::int32_t i = 1; i <= count; ++i) {
        const std::string section = section_of(static_cast<std::size_t>(i));
        const std::int32_t ports = doc.get_int(section, "PORTS", 0);
        // A device with an out-of-range port count is left out of the list, so every later device
        // moves up one index.
        if (ports < 0 || ports > kMaxVcomPorts) {
            out.problems.push_back("[" + section + "] PORTS: " + std::to_string(ports) +
                                   " is out of range (0 to " + std::to_string(kMaxVcomPorts) + ")");
            continue;
        }
        VcomDevice d;
        // A lone CR inside a line is text to the reader, but no line of a written file may hold one.
        put_bounded_text(d.model, sizeof d.model,
                         one_line(doc.get_string(section, "MODEL", "", kLongTextBuffer)));
        put_bounded_text(d.ip_text, sizeof d.ip_text,
                         one_line(doc.get_string(section, "IP", "", kShortTextBuffer)));
        put_bounded_text(d.host_name, sizeof d.host_name,
                         one_line(doc.get_string(section, "HOSTNAME", "", kLongTextBuffer)));
        d.applied = doc.get_int(section, "APPLY", 0);
        // Written in hexadecimal, read back as decimal: equal for the type numbers 0 to 9.
        d.download_type = doc.get_int(section, "DOWNLOADTYPE", 0);
        d.resize_ports(ports);
        for (std::int32_t k = 1; k <= ports; ++k) {
            const auto x = static_cast<std::size_t>(k - 1);
            const std::string mapping = doc.get_string(section, port_key(k, "MapCOM"), "", kShortTextBuffer);
            // A missing Enable key means enabled.
            d.state[x] = doc.get_int(section, port_key(k, "Enable"), kVcomPortEnabled);
            if (d.state[x] == kVcomPortNotSelected) continue; // no row: the other keys are not read
            d.tcp_port[x] = doc.get_int(section, port_key(k, "Local"), 0);
            d.mode[x] = doc.get_int(section, port_key(k, "Mode"), 0);
            d.restore[x] = doc.get_int(section, port_key(k, "Restore"), 0);
            // The first three characters are skipped without checking them: "COM12" gives 12,
            // while "0", being shorter than 4 characters, leaves no mapping.
            if (mapping.size() >= 4) d.map_com[x] = parse_profile_int(std::string_view(mapping).substr(3), 0);
        }
        out.devices.push_back(std::move(d));
    }
    return out;
}

// Each value goes through quote_for_exact_read so that it reads back unchanged. The port loop
// indexes every per-port array up to port_count, so they must be at least that long, as
// resize_ports makes them.
IniDocument devices_ini_document(const std::vector<VcomDevice>& devices) {
    IniDocument doc;
    const auto put = [&doc](const std::string& section, const std::string& key, const std::string& value) {
        // Only refused names or line breaks fail, and neither can occur here.
        (void)doc.set(section, key, quote_for_exact_read(value));
    };
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const VcomDevice& d = devices[i];
        const std::string section = section_of(i + 1);
        put(section, "MODEL", one_line(d.model_text()));
        put(section, "IP", one_line(d.ip()));
        put(section, "HOSTNAME", one_line(d.host_name_text()));
        put(section, "APPLY", std::to_string(d.applied));
        put(section, "PORTS", std::to_string(d.port_count));
        char hex[8];
        // At most two hex digits plus the terminator, so 8 bytes are enough: 255 gives "ff".
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(d.download_type) & 0xFFu);
        put(section, "DOWNLOADTYPE", hex);
        for (std::int32_t k = 1; k <= d.port_count; ++k) {
            const auto x = static_cast<std::size_t>(k - 1);
            put(section, port_key(k, "MapCOM"),
                d.map_com[x] != 0 ? "COM" + std::to_string(d.map_com[x]) : "0");
            put(section, port_key(k, "Local"), std::to_string(d.tcp_port[x]));
            put(section, port_key(k, "Mode"), std::to_string(d.mode[x]));
            put(section, port_key(k, "Restore"), std::to_string(d.restore[x]));
            put(section, port_key(k, "Enable"), std::to_string(d.state[x]));
        }
    }
    // TOTAL is written last, and its count matches the sections Device1..DeviceN written above.
    put("TOTAL", "DEVICES", std::to_string(devices.size()));
    return doc;
}

bool has_saved_devices(const IniDocument& doc) {
    return doc.get_int("TOTAL", "DEVICES", 0) > 0;
}

// An empty path when no data folder is known; save_devices_ini then refuses it.
std::filesystem::path devices_ini_path() {
    const std::filesystem::path dir = user_data_dir();
    return dir.empty() ? std::filesystem::path() : dir / "Devices.ini";
}

// Only a load that succeeds with no problems returns early; a failed load and a partial read both
// reach the rename below.
VcomListFile load_devices_ini(const std::filesystem::path& path) {
    VcomListFile out;
    IniDocument doc;
    const IniStatus loaded = ini::load(path, doc);
    if (loaded) {
        VcomListRead read = parse_devices_ini(doc);
        out.devices = std::move(read.devices);
        out.problems = std::move(read.problems);
        if (out.problems.empty()) return out;
        // Three problems give "<path>: <first problem> (and 2 more)".
        out.error = path.string() + ": " + out.problems.front();
        if (out.problems.size() > 1)
            out.error += " (and " + std::to_string(out.problems.size() - 1) + " more)";
    } else {
        out.error = loaded.error;
    }
    // Whatever is written next must not take the place of the only copy of what could not be read.
    const std::filesystem::path aside = free_aside_name(path);
    // When the rename fails, kept_as stays empty, the file stays where it was, and error is still
    // set.
    if (::rename(path.c_str(), aside.c_str()) == 0) out.kept_as = aside;
    return out;
}

bool has_saved_devices(const std::filesystem::path& path) {
    IniDocument doc;
    return ini::load(path, doc) && has_saved_devices(doc);
}

// create_directories reports no error for a folder that already exists.
IniStatus save_devices_ini(const std::filesystem::path& path, const std::vector<VcomDevice>& devices) {
    if (path.empty()) return IniStatus::failure("no home directory is known, so the list cannot be kept");
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec)
            return IniStatus::failure(path.parent_path().string() +
                                      ": cannot make the folder: " + ec.message());
    }
    return ini::save(path, devices_ini_document(devices));
}

} // namespace nw
