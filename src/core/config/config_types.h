// Configuration types: which TCP port a device's configuration protocol listens on and which
// record layout it expects. Resolved from the model capability file and the protocol level the
// device reports in discovery, or probed when it reports none.
#pragma once

#include "config/tcp_channel.h"
#include "discovery/device_record.h"
#include "platform/ini_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nw {

inline constexpr std::string_view kTypeNormal = "Normal";
inline constexpr std::string_view kTypeZemaNormal = "ZEMA_Normal";
inline constexpr std::string_view kTypeZemaSpecial = "ZEMA_Special";
inline constexpr std::string_view kTypeLuNormal = "Lu_Normal";
inline constexpr std::string_view kTypeLuSpecial = "Lu_Special";

// The file's name and keys.
inline constexpr std::string_view kModelCatalogFile = "Portlyn.ini";
inline constexpr std::string_view kKeyConfiguration = "COMConfiguration";
inline constexpr std::string_view kKeyPorts = "Ports";
inline constexpr std::string_view kKeyUdpDestinations = "UDPDestinations";

// The model capability file, read only: one section per model name with the configuration type,
// the number of serial ports and the number of UDP destination groups. A missing section or key
// gives the caller's default; so does every lookup in a catalog whose file is missing or unusable,
// which is then empty and says why in error().
class ModelCatalog {
  public:
    ModelCatalog() = default; // no file: every lookup gives its default
    // Reads the file; a file that is missing or cannot be read leaves the catalog empty, and
    // error() (and `error`) says why, naming the file.
    explicit ModelCatalog(const std::filesystem::path& path, std::string* error = nullptr);

    // Portlyn.ini beside the running executable, else in the installed data directory
    // (PREFIX/share/nodeweave beside PREFIX/bin): the first place that holds anything by that
    // name is used, and a file there that cannot be read is reported, not passed over. An empty
    // catalog whose error() names the places when neither holds one.
    static ModelCatalog find_default();
    // The same search over the given places, in order.
    static ModelCatalog find_first(const std::vector<std::filesystem::path>& places);

    // The key from the model's section; when that gives nothing and the model name starts with
    // "Lu" or "Kv" and holds a '-', the key from the section named by the part before the first
    // '-' (so "Lu1234-X" shares "Lu1234"). At most `buffer_size` - 1 characters.
    std::string lookup_model_text(std::string_view model, std::string_view key, std::string_view fallback,
                                  std::size_t buffer_size = 256) const;
    // The key converted as the private-profile reader converts numbers, with the same prefix rule.
    std::int32_t lookup_model_int(std::string_view model, std::string_view key, std::int32_t fallback) const;

    bool loaded() const { return doc_.has_value(); }
    const std::filesystem::path& path() const { return path_; }
    // Why the catalog is empty, naming the file: empty when it was loaded or never asked for.
    const std::string& error() const { return error_; }

    // The serial port count of a model for a device entered by hand: "Ports" from its section, and
    // one port for a model the file does not list (so a login is at least tried).
    int port_count(std::string_view model) const;

  private:
    std::filesystem::path path_;
    std::optional<IniDocument> doc_;
    std::string error_;
};

// "COMConfiguration" of the model (default "Normal"), replaced by the name of a reported protocol
// level 1..4.
std::string resolve_config_type(const DeviceRecord& device, const ModelCatalog& catalog);
// The name of a protocol level 1..4, nothing for any other value.
std::optional<std::string_view> config_type_of_level(std::uint8_t level);
bool is_lu_family(std::string_view type);
bool is_zema_family(std::string_view type);
std::uint16_t config_port(std::string_view type);

// Tries the probe ports in order with a quick connect each; the first that accepts sets the
// device's protocol_level (3, 1 or 4). Returns 1 when it set one, 0 when none accepted.
int probe_config_type(DeviceRecord& device, const ChannelTimings& timings = {});

} // namespace nw
