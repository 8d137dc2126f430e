// Intel HEX files from outside (the firmware the operator picks): whatever the text, the reader
// either refuses it with a message or gives blocks that keep to the protocol's limits and lay out
// exactly the bytes it counted, without overlaps.
#include "firmware/intel_hex.h"

#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    nw::HexError error;
    const auto image = nw::read_intel_hex(text, &error);
    if (!image) {
        check(!error.message.empty());
        return 0;
    }
    std::size_t total = 0;
    for (const nw::HexBlock& b : image->blocks) {
        check(!b.data.empty() && b.data.size() <= nw::kHexBlockMax);
        const std::uint32_t at = nw::hex_linear(b.address);
        check(at >= image->linear_start && at + b.data.size() <= image->linear_end);
        check(image->linear_end <= nw::kHexAddressLimit);
        total += b.data.size();
    }
    check(total == image->data_bytes);
    // Overlapping blocks would make the flattened image hold fewer bytes than were counted.
    check(image->linear_end - image->linear_start >= total);
    const auto flat = image->flatten();
    check(flat.size() == image->linear_end - image->linear_start);
    const nw::HexRange range = image->range();
    check(nw::hex_linear(range.start) == image->linear_start && range.length == flat.size());
    return 0;
}
