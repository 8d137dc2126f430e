/*
 * Decides how to talk to a device's configuration protocol. ModelCatalog loads the capability file
 * once into doc_. Its lookups read the model's own section, then the section of its base model,
 * then the caller's fallback. A load failure is logged and kept in error_, and every later lookup
 * simply returns the fallback. resolve_config_type lets a reported protocol level 1..4 override
 * the catalog's type. probe_config_type supplies that level when discovery gave none, by writing
 * it into the device record.
 */
#include "config/config_types.h"

#include "config/record_framing.h"
#include "platform/log.h"

#include <unistd.h>

#include <array>
#include <cstring>
#include <system_error>

namespace nw {

namespace {

// The prefix rule: variants of the Lu and Kv models ("Lu1234-X") share their base model's section.
std::optional<std::string> base_model(std::string_view model) {
    // The model is cut to 63 characters before the prefix test; "Lu1234-X" has its dash at 6 and
    // gives "Lu1234".
    model = model.substr(0, 63);
    if (!(model.starts_with("Lu") || model.starts_with("Kv"))) return std::nullopt;
    const auto dash = model.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    return std::string(model.substr(0, dash));
}

std::filesystem::path executable_dir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // A failed read gives an empty path, so find_default searches no places and find_first reports
    // that the program's folder is unknown.
    return ec ? std::filesystem::path() : exe.parent_path();
}

} // namespace

ModelCatalog::ModelCatalog(const std::filesystem::path& path, std::string* error) : path_(path) {
    IniDocument doc;
    IniStatus status = ini::load_existing(path, doc);
    // Text without a single section is not a capability file: using it would make every model
    // "Normal" without a word.
    if (status.ok() && doc.sections().empty())
        status = IniStatus::failure("\"" + path.string() + "\": holds no model section");
    if (!status.ok()) {
        error_ = "model capability file " + status.error;
        log_line(LogCategory::config, "%s", error_.c_str());
        if (error) *error = error_;
        return;
    }
    // doc_ is set only here, after every check passed, so any failure leaves loaded() false.
    doc_ = std::move(doc);
}

ModelCatalog ModelCatalog::find_default() {
    std::vector<std::filesystem::path> places;
    if (const auto dir = executable_dir(); !dir.empty()) {
        places.push_back(dir / kModelCatalogFile);
        // Installed: PREFIX/bin/nodeweave and PREFIX/share/nodeweave/Portlyn.ini.
        places.push_back(dir.parent_path() / "share" / "nodeweave" / kModelCatalogFile);
    }
    return find_first(places);
}

ModelCatalog ModelCatalog::find_first(const std::vector<std::filesystem::path>& places) {
    for (const auto& place : places) {
        // Anything there by that name is the catalog: an unusable one is reported rather than
        // silently skipped for another (or for none, which makes every model "Normal").
        std::error_code ec;
        // A status error other than not-found also gives a type other than not_found, so the
        // search stops there and the constructor reports the problem.
        if (std::filesystem::status(place, ec).type() != std::filesystem::file_type::not_found)
            return ModelCatalog(place);
    }
    ModelCatalog none;
    if (places.empty()) {
        none.error_ = std::string("model capability file ") + std::string(kModelCatalogFile) +
                      ": the program's own folder is not known, so there is nowhere to look";
    } else {
        // path_ names the first place tried, even though nothing was loaded from it.
        none.path_ = places.front();
        none.error_ = "model capability file \"" + places.front().string() + "\": no such file";
        for (std::size_t i = 1; i < places.size(); ++i)
            none.error_ += std::string(i == 1 ? " (nor \"" : ", nor \"") + places[i].string() + "\"";
        if (places.size() > 1) none.error_ += ")";
    }
    log_line(LogCategory::config, "%s", none.error_.c_str());
    return none;
}

std::string ModelCatalog::lookup_model_text(std::string_view model, std::string_view key,
                                            std::string_view fallback, std::size_t buffer_size) const {
    // Keeps the fallback to buffer_size - 1 characters (30 gives 29); a buffer_size of 0 gives an
    // empty string.
    const auto cut = [&](std::string_view text) {
        return std::string(text.substr(0, buffer_size > 0 ? buffer_size - 1 : 0));
    };
    if (!doc_) return cut(fallback);
    // An empty value counts as absent, so an empty key in the model's section falls through to the
    // base model's section.
    std::string value = doc_->get_string(model, key, "", buffer_size);
    if (!value.empty()) return value;
    if (const auto base = base_model(model)) return doc_->get_string(*base, key, fallback, buffer_size);
    return cut(fallback);
}

std::int32_t ModelCatalog::lookup_model_int(std::string_view model, std::string_view key,
                                            std::int32_t fallback) const {
    if (!doc_) return fallback;
    // Read as text first: a non-empty entry in the model's own section wins, and only an absent or
    // empty one defers to the base section's number.
    const std::string text = doc_->get_string(model, key, "", 64);
    if (!text.empty()) return parse_profile_int(text, 0);
    if (const auto base = base_model(model)) return doc_->get_int(*base, key, fallback);
    return fallback;
}

int ModelCatalog::port_count(std::string_view model) const {
    const std::int32_t ports = lookup_model_int(model, "Ports", -1);
    // A missing "Ports" key (-1) or a negative value means one port, and 300 is capped to 255; 0
    // stays 0.
    return ports < 0 ? 1 : std::min<std::int32_t>(ports, 255);
}

std::optional<std::string_view> config_type_of_level(std::uint8_t level) {
    switch (level) {
    case 1:
        return kTypeNormal;
    case 2:
        return kTypeZemaNormal;
    case 3:
        return kTypeLuNormal;
    case 4:
        return kTypeLuSpecial;
    default:
        return std::nullopt;
    }
}

std::string resolve_config_type(const DeviceRecord& device, const ModelCatalog& catalog) {
    const std::string_view model(device.model, strnlen(device.model, sizeof device.model));
    std::string type = catalog.lookup_model_text(model, kKeyConfiguration, kTypeNormal, 30);
    // A reported level overrides the file: level 3 gives "Lu_Normal" whatever COMConfiguration
    // says, while level 0 keeps the catalog's value.
    if (const auto by_level = config_type_of_level(device.protocol_level)) type = *by_level;
    return type;
}

bool is_lu_family(std::string_view type) {
    return type == kTypeLuNormal || type == kTypeLuSpecial;
}
bool is_zema_family(std::string_view type) {
    return type == kTypeZemaNormal || type == kTypeZemaSpecial;
}
std::uint16_t config_port(std::string_view type) {
    return is_lu_family(type) ? kConfigPortLu : kConfigPortStandard;
}

int probe_config_type(DeviceRecord& device, const ChannelTimings& timings) {
    for (std::size_t i = 0; i < std::size(kProbePorts); ++i) {
        TcpChannel channel(timings);
        // A channel that cannot open skips this port, and the probe goes on to the next.
        if (!channel.open()) continue;
        const int accepted = channel.connect_quick(device.ip, kProbePorts[i]);
        // Closed before the result is checked, so no iteration leaves a channel open.
        channel.close();
        if (accepted) {
            // kProbeLevels is indexed in step with kProbePorts.
            device.protocol_level = kProbeLevels[i];
            log_line(LogCategory::config, "%s answers on %u: protocol level %u",
                     format_ipv4(device.ip).c_str(), static_cast<unsigned>(kProbePorts[i]),
                     static_cast<unsigned>(kProbeLevels[i]));
            return 1;
        }
    }
    return 0;
}

} // namespace nw
