// Echoes of a set-port request, with either delimiter style and with or without the type.
#include "config/config_codec.h"
#include "config_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t flags = size > 0 ? data[size - 1] : 0;
    nw::PortSettings settings;
    settings.new_delimiter = flags & 1;
    std::uint32_t mask = (flags & 2) ? nw::seen::status : 0;
    for (auto& block : nw::fuzz::blocks_of(data, size))
        nw::parse_set_reply(block.empty() ? nullptr : block.data(), block.size(), mask, settings, flags & 4);
    return 0;
}
