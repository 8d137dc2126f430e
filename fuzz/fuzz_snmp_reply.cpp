// SNMP text replies; the texts must stay terminated within their fields.
#include "config/config_codec.h"
#include "config_blocks.h"

#include <cstdlib>
#include <cstring>

// Each block is parsed into the same info and mask, so a later block can add to or overwrite what
// an earlier one filled.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nw::DeviceInfo info;
    std::uint32_t mask = 0;
    for (auto& block : nw::fuzz::blocks_of(data, size))
        nw::parse_snmp_reply(block.empty() ? nullptr : block.data(), block.size(), mask, info);
    // strnlen stops at the field's size, so a field with no terminator in its first 17 bytes, or a
    // text longer than 16 characters, aborts the run.
    if (strnlen(info.snmp_name, sizeof info.snmp_name) > 16 ||
        strnlen(info.snmp_location, sizeof info.snmp_location) > 16 ||
        strnlen(info.snmp_contact, sizeof info.snmp_contact) > 16)
        std::abort();
    // The parsed texts then go into the SNMP set request builder; its result is ignored.
    std::uint8_t request[nw::kMaxRequest];
    (void)nw::build_set_snmp_network("pw", info, request, sizeof request);
    return 0;
}
