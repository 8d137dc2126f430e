// Password change replies; the expected password is taken from the input's first bytes.
#include "config/config_codec.h"
#include "config_blocks.h"

#include <algorithm>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t pw_len = size > 0 ? data[0] % 21 : 0;
    const std::string password(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0),
                               size > 0 ? std::min(pw_len, size - 1) : 0);
    std::uint32_t mask = 0;
    for (auto& block : nw::fuzz::blocks_of(data, size))
        (void)nw::parse_password_reply(block.empty() ? nullptr : block.data(), block.size(), mask, password);
    return 0;
}
