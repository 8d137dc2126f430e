// Link-mode replies (short, extended, two-LAN, unknown modes); the result is built into a request
// again, which must fit or be refused.
#include "config/config_codec.h"
#include "config_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nw::PortSettings settings;
    std::uint32_t mask = 0;
    for (auto& block : nw::fuzz::blocks_of(data, size))
        nw::parse_link_reply(block.empty() ? nullptr : block.data(), block.size(), mask, settings);
    std::uint8_t record[300];
    (void)nw::build_link_record(settings, record, sizeof record);
    return 0;
}
