// Texts in fixed-size, NUL-padded fields (device records, datagrams, configuration records): the
// text ends at the first NUL or at the end of the field, whichever comes first, and nothing past
// the field is ever read.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace nw {

inline std::size_t bounded_length(const char* text, std::size_t size) {
    const void* nul = std::memchr(text, 0, size);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : size;
}

inline std::string bounded_text(const char* text, std::size_t size) { return {text, bounded_length(text, size)}; }

} // namespace nw
