// Devices.ini from outside (a file the user or another program left): read it as the virtual COM
// list does, and check that what the list writes back reads back the same.
#include "vcom/vcom_list.h"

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
    (void)nw::has_saved_devices(*doc);
    const nw::VcomListRead read = nw::parse_devices_ini(*doc);
    for (const nw::VcomDevice& d : read.devices) {
        check(d.port_count >= 0 && d.port_count <= nw::kMaxVcomPorts);
        for (auto* v : {&d.map_com, &d.tcp_port, &d.mode, &d.restore, &d.state})
            check(v->size() == static_cast<std::size_t>(d.port_count));
        for (int k = 0; k <= d.port_count + 1; ++k) {
            (void)nw::vcom_mapping_text(d, k);
            (void)nw::vcom_remark_text(d, k);
        }
    }
    (void)nw::vcom_rows(read.devices);

    // Written and read again, the list is the same (the configuration type number is written in
    // hexadecimal and read as decimal, so it is left out).
    const auto again_doc = nw::IniDocument::parse(nw::devices_ini_document(read.devices).serialize());
    check(again_doc.has_value());
    const nw::VcomListRead again = nw::parse_devices_ini(*again_doc);
    check(again.problems.empty());
    check(again.devices.size() == read.devices.size());
    for (std::size_t i = 0; i < read.devices.size(); ++i) {
        const nw::VcomDevice& a = read.devices[i];
        const nw::VcomDevice& b = again.devices[i];
        check(a.model_text() == b.model_text() && a.ip() == b.ip() &&
              a.host_name_text() == b.host_name_text());
        check(a.applied == b.applied && a.port_count == b.port_count);
        check(a.map_com == b.map_com && a.tcp_port == b.tcp_port && a.mode == b.mode &&
              a.restore == b.restore && a.state == b.state);
    }
    return 0;
}
