// Device settings files (".nwx"): the complete configuration of one device as the configuration
// protocol reports it, in INI form — section "Information" with the system settings, one section
// "COM<n>Setting" per serial port. Which keys a port section holds depends on the device family
// (Lu or common) and on the port's delimiter layout and link mode; the reader and the writer here
// are the only code that knows the keys.
//
// Files come from outside: the reader refuses a file that does not parse, names more ports than a
// device has, or holds a value that does not fit its field, and says which key. It never writes
// past a field. The writer builds the whole file in memory and replaces the old one atomically.
#pragma once

#include "config/config_types.h"
#include "config/port_settings.h"
#include "platform/ini_file.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nw {

inline constexpr std::string_view kSettingsFileExtension = ".nwx";
inline constexpr std::string_view kSettingsInfoSection = "Information";
// More ports than any model has: such a file is refused.
inline constexpr int kMaxSettingsFilePorts = 16;
// UDP destination groups when the model capability file does not say.
inline constexpr int kDefaultUdpDestinations = 4;
// Groups that fit the extended link area after its 2-byte local port (11 bytes a group).
inline constexpr int kMaxUdpDestinations = static_cast<int>((sizeof(PortSettings{}.ext) - 2) / 11);
// Texts are read into a 255-byte buffer, as the program always has.
inline constexpr std::size_t kSettingsTextBuffer = 255;

// One device's settings: `ports` holds info.ports entries, port 1 first.
struct SettingsFile {
    DeviceInfo info;
    std::vector<PortSettings> ports;
};

// "COM<n>Setting".
std::string settings_port_section(int port);

// The number of UDP destination groups of a model ("UDPDestinations", default 4), held to what
// the extended link area can carry.
int udp_destination_groups(const ModelCatalog& catalog, std::string_view model);

// The file's content as a document. Fails (naming the key) when a value cannot be written, e.g. a
// text holding a line break, or when the port list does not match info.ports.
std::optional<IniDocument> settings_document(const SettingsFile& settings, std::string_view type_name,
                                             int udp_groups, std::string* error = nullptr);

// Writes the file for a device of configuration type `type_name`. The file is replaced as a whole
// (a temporary file in the same directory renamed into place), so it never keeps keys of an
// earlier content and an interrupted write leaves the old file. An empty status means written.
[[nodiscard]] IniStatus write_settings_file(const std::filesystem::path& path, const SettingsFile& settings,
                                            std::string_view type_name, const ModelCatalog& catalog);

// Reads a document for a device of configuration type `target_type`; `udp_groups_of` gives the
// number of UDP groups of the model the file names. Nothing, with the reason in `error` (naming
// the key), for a file that cannot be taken.
std::optional<SettingsFile> settings_from_document(const IniDocument& doc, std::string_view target_type,
                                                   const ModelCatalog& catalog, std::string* error = nullptr);

// Loads and reads a file; the error names the file and, where it is about a value, the section
// and the key.
std::optional<SettingsFile> read_settings_file(const std::filesystem::path& path, std::string_view target_type,
                                               const ModelCatalog& catalog, std::string* error = nullptr);

// The value of a delimiter "Characters" key: the substring taken as one or two hexadecimal digits
// (other characters count as 0); empty or longer than two characters gives 0.
std::uint8_t settings_hex_byte(std::string_view digits);

} // namespace nw
