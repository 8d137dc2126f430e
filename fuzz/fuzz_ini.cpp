// INI text from outside (settings files, the virtual COM list, the model capability file): parse,
// query every name found, write, remove, and check the round trips the writers rely on.
#include "platform/ini_file.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size heap copy, so any read past the input shows under the sanitizers.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<nw::IniDocument> parsed = nw::IniDocument::parse(text);
    if (!parsed) return 0;
    nw::IniDocument& doc = *parsed;
    check(doc.serialize() == text); // an unchanged document writes back the same bytes

    for (const std::string& section : doc.sections()) {
        check(doc.has_section(section));
        for (const std::string& key : doc.keys(section)) {
            check(doc.find(section, key).has_value());
            (void)doc.get_int(section, key, -1);
            (void)doc.get_string(section, key, "", 8);
        }
    }

    // Names and a value taken from the input itself, so writes hit existing lines too.
    const std::string_view view(text);
    const std::string section(view.substr(0, std::min<std::size_t>(size, 6)));
    const std::string key(view.substr(size / 2, 5));
    const std::string value(view.substr(size / 3, 12));
    const std::string exact = nw::quote_for_exact_read(value);
    if (doc.set(section, key, exact)) {
        const std::string written = doc.serialize();
        auto again = nw::IniDocument::parse(written);
        if (again) {
            check(again->find(section, key) == value);
            check(again->serialize() == written);
            again->remove_key(section, key);
            check(!again->find(section, key).has_value());
            again->remove_section(section);
            check(!again->has_section(section));
            // What is left in memory is what a reader of the written file finds.
            auto left = nw::IniDocument::parse(again->serialize());
            check(left.has_value());
            check(left->sections() == again->sections());
            for (const std::string& s : again->sections())
                check(left->keys(s) == again->keys(s));
        }
    }
    if (doc.set("Device1", "Port1MapCOM", "COM7"))
        check(doc.get_string("device1", "port1mapcom", "") == "COM7");
    return 0;
}
