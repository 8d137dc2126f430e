// Splits a fuzz input into the received blocks of one exchange: the first byte picks how many
// blocks (1..4) and where they are cut. Each block is an exact-size heap copy, so a read past its
// end shows under the sanitizers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nw::fuzz {

inline std::vector<std::vector<std::uint8_t>> blocks_of(const std::uint8_t* data, std::size_t size) {
    std::vector<std::vector<std::uint8_t>> blocks;
    if (size == 0) {
        blocks.emplace_back();
        return blocks;
    }
    // Even pieces, each at most 1024 bytes as one receive gives; the last piece takes the rest.
    const std::size_t count = 1 + data[0] % 4;
    const std::size_t total = size - 1;
    const std::size_t piece = (total + count - 1) / count;
    std::size_t at = 1;
    for (std::size_t i = 0; i < count && (at < size || blocks.empty()); ++i) {
        std::size_t n = i + 1 == count ? size - at : piece;
        if (n > size - at) n = size - at;
        if (n > 1024) n = 1024;
        blocks.emplace_back(data + at, data + at + n);
        at += n;
    }
    return blocks;
}

} // namespace nw::fuzz
