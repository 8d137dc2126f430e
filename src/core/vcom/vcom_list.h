// The virtual COM list: one VcomDevice per device whose serial ports tunnel to virtual COM ports of
// this workstation, the rows it shows, and its file "Devices.ini", of which this is the one reader
// and writer.
//
// Devices.ini: sections "Device1".."DeviceN" in list order, each with MODEL, IP, HOSTNAME, APPLY,
// PORTS, DOWNLOADTYPE (low 8 bits, lower-case hexadecimal) and per port k: Port<k>MapCOM ("COM<n>"
// or "0"), Port<k>Local, Port<k>Mode, Port<k>Restore, Port<k>Enable; then section TOTAL with
// DEVICES. On Windows the file sat beside the program; here it is kept in the user's data folder
// (devices_ini_path()), since the program's own folder is not the user's to write.
//
// The file is written whole through a temporary file that replaces it, so a failed or interrupted
// save leaves the previous list. A file that cannot be read as text (binary, oversized) or that
// holds a value the list cannot take (a port count outside 0..kMaxVcomPorts) is reported and kept
// aside as Devices.ini.bad before anything is written over it, never replaced by an empty list.
#pragma once

#include "platform/ini_file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace nw {

// Per-port state values.
inline constexpr std::int32_t kVcomPortDisabled = 0;
inline constexpr std::int32_t kVcomPortEnabled = 1;
inline constexpr std::int32_t kVcomPortNotSelected = 2; // the port has no row

// A device has at most 255 serial ports on the wire; the list takes no more than the COM numbers.
inline constexpr std::int32_t kMaxVcomPorts = 256;
// Sections read from one file at most.
inline constexpr std::int32_t kMaxVcomDevices = 4096;

struct VcomDevice {
    char model[32] = {};
    char ip_text[32] = {}; // identifies the device in the list
    char host_name[32] = {};
    std::int32_t port_count = 0;
    std::int32_t download_type = 0; // the configuration type number (protocol level)
    std::int32_t applied = 0;       // the settings were applied to the device
    // One entry per port, port_count each.
    std::vector<std::int32_t> map_com;  // COM number 1..256; 0 = no mapping
    std::vector<std::int32_t> tcp_port; // device's local port (server mode) or the PC's listen port
    std::vector<std::int32_t> mode;     // 1 the device is the TCP server, 0 the TCP client
    std::vector<std::int32_t> restore;  // restore a failed connection
    std::vector<std::int32_t> state;    // kVcomPortDisabled / Enabled / NotSelected

    // Sets port_count and sizes every per-port array to it, new entries zero (state too).
    void resize_ports(std::int32_t count);
    std::string model_text() const;
    std::string ip() const;
    std::string host_name_text() const;
};

// One row of the list: a port whose state is not "not selected".
struct VcomRow {
    std::size_t device = 0; // index in the list
    int port = 0;           // from 1
    std::string model, ip, host_name;
    std::string mapping; // "COM5", "---", "[Disabled]"
    std::string remark;  // "TCP port = 4660, Server Mode", " -", ""
};

// The "Mapping" and "Remark" columns of port k (from 1).
std::string vcom_mapping_text(const VcomDevice& device, int port);
std::string vcom_remark_text(const VcomDevice& device, int port);
// Every row, in list order and, within a device, port order.
std::vector<VcomRow> vcom_rows(const std::vector<VcomDevice>& devices);

// What a read of the file gave.
struct VcomListRead {
    std::vector<VcomDevice> devices;
    std::vector<std::string> problems; // values that could not be taken, one text each
};

// Reads a parsed Devices.ini. Missing keys give empty text, 0, and 1 for Port<k>Enable; a
// Port<k>MapCOM shorter than 4 characters is no mapping, else map_com is the number after its
// first three characters; ports whose Enable is 2 keep zeros for the rest. Texts longer than the
// record's 31 characters are cut.
VcomListRead parse_devices_ini(const IniDocument& doc);
// The document a save writes: every device in list order, then TOTAL.
IniDocument devices_ini_document(const std::vector<VcomDevice>& devices);
// TOTAL/DEVICES greater than 0.
bool has_saved_devices(const IniDocument& doc);

// $XDG_DATA_HOME/nodeweave/Devices.ini (~/.local/share/nodeweave/Devices.ini).
std::filesystem::path devices_ini_path();

struct VcomListFile {
    std::vector<VcomDevice> devices;
    std::string error; // the file could not be used, or some of it (see problems)
    std::vector<std::string> problems;
    std::filesystem::path kept_as; // where the unusable file was put aside, when it was
    bool ok() const { return error.empty(); }
};

// Loads the list from `path` (a missing file is an empty list). A file that cannot be used whole
// is moved aside (path + ".bad") and reported; what could be read is still returned.
VcomListFile load_devices_ini(const std::filesystem::path& path);
// Whether the file has TOTAL/DEVICES > 0 (false for a missing or unreadable file).
bool has_saved_devices(const std::filesystem::path& path);
// Writes the list whole and atomically, making the folder when missing.
IniStatus save_devices_ini(const std::filesystem::path& path, const std::vector<VcomDevice>& devices);

} // namespace nw
