// Login status replies: any bytes, any block size.
#include "config/config_codec.h"
#include "config_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (auto& block : nw::fuzz::blocks_of(data, size)) {
        const std::uint8_t status =
            nw::parse_login_status(block.empty() ? nullptr : block.data(), block.size());
        (void)status;
    }
    return 0;
}
