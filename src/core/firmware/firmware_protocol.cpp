/*
 * Builds and reads the byte layouts of the firmware protocols. fw_message writes the 8-byte
 * little-endian header and payload; fw_hex_block adds the sum of the data after it; fw_hex_end is
 * a separate headerless layout; the login payload and the Lu header are fixed byte strings.
 */
#include "firmware/firmware_protocol.h"

#include <algorithm>

namespace nw {

std::vector<std::uint8_t> fw_message(std::uint16_t code, std::uint32_t param, const std::uint8_t* payload,
                                     std::size_t length) {
    // Capping keeps the u16 length field equal to the bytes copied: a 70000-byte payload goes out
    // as 65535 bytes.
    length = std::min<std::size_t>(length, 0xFFFF);
    std::vector<std::uint8_t> m(kFwHeaderSize + length);
    put_u16le(m.data(), code);
    put_u32le(m.data() + 2, param);
    put_u16le(m.data() + 6, static_cast<std::uint16_t>(length));
    // The default empty payload, a null pointer with length 0, is never read.
    if (length > 0) std::copy_n(payload, length, m.data() + kFwHeaderSize);
    return m;
}

std::uint16_t fw_block_sum(const std::uint8_t* data, std::size_t length) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < length; ++i)
        sum = static_cast<std::uint16_t>(sum + data[i]);
    return sum;
}

std::vector<std::uint8_t> fw_hex_block(std::uint32_t address, const std::uint8_t* data, std::size_t length) {
    std::vector<std::uint8_t> m = fw_message(FW_DATA, address, data, length);
    const std::uint16_t sum = fw_block_sum(data, length);
    // Appended after the payload and left out of the header's length; a sum of 0x1234 goes out as
    // 0x34, 0x12.
    m.push_back(static_cast<std::uint8_t>(sum));
    m.push_back(static_cast<std::uint8_t>(sum >> 8));
    return m;
}

std::vector<std::uint8_t> fw_hex_end(const std::vector<FwRange>& ranges) {
    // No 8-byte header here: two ranges give 2 + 16 = 18 bytes.
    std::vector<std::uint8_t> m(2 + 8 * ranges.size());
    put_u16le(m.data(), FW_END);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        put_u32le(m.data() + 2 + 8 * i, ranges[i].start);
        put_u32le(m.data() + 6 + 8 * i, ranges[i].length);
    }
    return m;
}

std::vector<std::uint8_t> fw_login_payload(std::string_view user, std::string_view password) {
    std::vector<std::uint8_t> p(user.begin(), user.end());
    p.push_back(' ');
    p.insert(p.end(), password.begin(), password.end());
    p.push_back(0);
    return p;
}

FwHeader read_fw_header(const std::uint8_t* bytes) {
    return FwHeader{get_u16le(bytes), get_u32le(bytes + 2), get_u16le(bytes + 6)};
}

std::vector<std::uint8_t> lu_header(std::uint32_t image_size, bool special, bool ap_image) {
    // Zero-filled, so every byte not written stays 0: the texts sit at 0, 8 and 16, the size at
    // 32, and in the special header the image kind at 36, with 37 to 39 left zero.
    std::vector<std::uint8_t> h(special ? kLuSpecialHeaderSize : kLuNormalHeaderSize, 0);
    std::copy(kLuHeaderText1.begin(), kLuHeaderText1.end(), h.begin());
    std::copy(kLuHeaderText2.begin(), kLuHeaderText2.end(), h.begin() + 8);
    std::copy(kLuHeaderText3.begin(), kLuHeaderText3.end(), h.begin() + 16);
    put_u32le(h.data() + 32, image_size);
    if (special) h[36] = ap_image ? kLuApImage : kLuKernelImage;
    return h;
}

} // namespace nw
