// Device information replies: texts and network values.
#include "config/config_codec.h"
#include "config_blocks.h"

// Same splitting as the delimiter target: each block is parsed into one shared mask and
// DeviceInfo, with empty blocks passed as nullptr and size zero.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nw::DeviceInfo info;
    std::uint32_t mask = 0;
    for (auto& block : nw::fuzz::blocks_of(data, size))
        nw::parse_info_reply(block.empty() ? nullptr : block.data(), block.size(), mask, info);
    return 0;
}
