// Settings files from outside (".nwx" files the operator imports): read for both families, and
// what was read writes a file that reads back to the same settings.
#include "settingsfile/settings_file.h"

#include <cstdlib>
#include <string>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto doc = nw::IniDocument::parse(text);
    if (!doc) return 0;
    static const nw::ModelCatalog catalog; // every model: the default number of UDP groups
    for (const std::string_view type : {nw::kTypeNormal, nw::kTypeLuNormal}) {
        std::string error;
        const auto read = nw::settings_from_document(*doc, type, catalog, &error);
        if (!read) {
            check(!error.empty());
            continue;
        }
        check(read->ports.size() == read->info.ports && read->info.ports <= nw::kMaxSettingsFilePorts);
        const int groups = nw::udp_destination_groups(catalog, read->info.model);
        const auto written = nw::settings_document(*read, type, groups, &error);
        check(written.has_value()); // whatever was read can be written
        const auto again = nw::settings_from_document(*written, type, catalog, &error);
        check(again.has_value());
        const auto rewritten = nw::settings_document(*again, type, groups, &error);
        check(rewritten.has_value() && rewritten->serialize() == written->serialize());
    }
    return 0;
}
