// Texts in fixed-size, NUL-padded fields (device records, datagrams, configuration records): the
// text ends at the first NUL or at the end of the field, whichever comes first, and nothing past
// the field is ever read.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace nw {

inline std::size_t bounded_length(const char* text, std::size_t size) {
    const void* nul = std::memchr(text, 0, size);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : size;
}

inline std::string bounded_text(const char* text, std::size_t size) { return {text, bounded_length(text, size)}; }

// Writes `text` into the field, NUL-padded; at most size - 1 bytes are kept, so a NUL always ends it.
inline void put_bounded_text(char* field, std::size_t size, std::string_view text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size() < size ? text.size() : size - 1);
}

} // namespace nw
