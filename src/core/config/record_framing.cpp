#include "config/record_framing.h"

#include <cstring>

namespace nw {

bool RecordWriter::room(std::size_t n) {
    if (!ok_ || size_ - used_ < n || used_ > size_) ok_ = false;
    return ok_;
}

RecordWriter& RecordWriter::begin(std::uint8_t code) {
    if (room(4)) {
        buffer_[used_++] = kIac;
        buffer_[used_++] = kSb;
        buffer_[used_++] = kComPortOption;
        buffer_[used_++] = code;
    }
    return *this;
}

RecordWriter& RecordWriter::u8(std::uint8_t value) {
    if (room(1)) buffer_[used_++] = value;
    return *this;
}

RecordWriter& RecordWriter::u16_le(std::uint16_t value) {
    if (room(2)) {
        buffer_[used_++] = static_cast<std::uint8_t>(value);
        buffer_[used_++] = static_cast<std::uint8_t>(value >> 8);
    }
    return *this;
}

RecordWriter& RecordWriter::u32_be(std::uint32_t value) {
    if (room(4))
        for (int shift = 24; shift >= 0; shift -= 8)
            buffer_[used_++] = static_cast<std::uint8_t>(value >> shift);
    return *this;
}

RecordWriter& RecordWriter::bytes(const std::uint8_t* data, std::size_t length) {
    if (length > 0 && room(length)) {
        std::memcpy(buffer_ + used_, data, length);
        used_ += length;
    }
    return *this;
}

RecordWriter& RecordWriter::text(std::string_view text) {
    return bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

RecordWriter& RecordWriter::end() {
    if (room(2)) {
        buffer_[used_++] = kIac;
        buffer_[used_++] = kSe;
    }
    return *this;
}

} // namespace nw
