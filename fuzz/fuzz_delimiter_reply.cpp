// New-style delimiter replies.
#include "config/config_codec.h"
#include "config_blocks.h"

// The blocks of one input are parsed in turn into the same mask and settings, as successive
// receives of one reply would be. Empty blocks are passed as nullptr with size zero.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nw::PortSettings settings;
    std::uint32_t mask = 0;
    for (auto& block : nw::fuzz::blocks_of(data, size))
        nw::parse_delimiter_reply(block.empty() ? nullptr : block.data(), block.size(), mask, settings);
    return 0;
}
