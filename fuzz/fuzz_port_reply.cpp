// Replies to a get-port request, over several blocks; what they fill goes straight into the
// set-port and link builders, as the program sends read settings back.
#include "config/config_codec.h"
#include "config_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nw::PortSettings settings;
    std::uint32_t mask = 0;
    for (auto& block : nw::fuzz::blocks_of(data, size))
        nw::parse_port_reply(block.empty() ? nullptr : block.data(), block.size(), mask, settings);
    std::uint8_t request[nw::kMaxRequest];
    for (bool lu : {false, true})
        (void)nw::build_set_port("pw", 1, settings, true, lu, request, sizeof request);
    (void)nw::build_set_link(1, settings, request, sizeof request);
    std::uint8_t big[512];
    (void)nw::build_link_record(settings, big, sizeof big);
    return 0;
}
