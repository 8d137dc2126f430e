// The wire format of the TCP firmware protocol (port 55952) and of the Lu firmware protocol
// (ports 55955 and 55950): constants and message builders, shared by the workstation side and by
// the simulator's device side.
//
// TCP firmware messages, both directions, start with an 8-byte little-endian header:
//
//    0  u16 code   2  u32 param   6  u16 length   8  payload (length bytes)
//
// except the hex-mode end message, which is the u16 code followed directly by one 8-byte range
// (start u32, length u32) per file. A hex-mode data block carries a u16 sum of its data bytes
// after the payload, not counted in length. A data block's acknowledgement echoes the block's
// param and length in its header and carries no payload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace nw {

inline constexpr std::uint16_t kFirmwarePort = 55952;
inline constexpr std::uint16_t kLuNormalFirmwarePort = 55955;
inline constexpr std::uint16_t kLuSpecialFirmwarePort = 55950;

inline constexpr std::size_t kFwHeaderSize = 8;
// The binary mode's block size and the size of the magic string at the end of a binary image.
inline constexpr std::size_t kFwBinaryBlock = 1024;
inline constexpr std::size_t kFwMagicSize = 16;
inline constexpr std::uint32_t kFwMagicParam = 0xFFFFFFFFu;
// A device's reply fits one 1024-byte receive: header and at most this much payload.
inline constexpr std::size_t kFwMaxReplyPayload = 1024 - kFwHeaderSize;

// Workstation to device.
enum FwRequest : std::uint16_t {
    FW_DATA = 0,
    FW_END = 1,
    FW_CANCEL = 2,
    FW_LOGIN = 4,
    FW_HELLO = 5,
    FW_MAGIC = 6,
};

// Device to workstation; what a code means depends on the request it answers.
enum FwReply : std::uint16_t {
    FW_REPLY_END_TEXT = 1,       // to end: a text; one containing "Abort" rejects the image
    FW_REPLY_RECEIVED = 2,       // to a data block (echo), or to end: accepted
    FW_REPLY_REFUSED = 3,        // to hello or magic check
    FW_REPLY_LOGIN_REQUIRED = 4, // to hello
    FW_REPLY_READY = 5,          // to hello: ready; to login: the payload text decides
    FW_REPLY_MAGIC_EXPECTED = 6, // to magic check: the payload is the expected magic string
    FW_REPLY_MAGIC_ACCEPTED = 7, // to magic check
};

struct FwHeader {
    std::uint16_t code = 0;
    std::uint32_t param = 0;
    std::uint16_t length = 0;
};

inline void put_u16le(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_u32le(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint16_t get_u16le(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t get_u32le(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Header and payload; `length` is the payload's size (at most 65535 bytes are sent).
std::vector<std::uint8_t> fw_message(std::uint16_t code, std::uint32_t param,
                                     const std::uint8_t* payload = nullptr, std::size_t length = 0);
// A hex-mode data block: header, data, and the u16 sum of the data bytes (low byte first).
std::vector<std::uint8_t> fw_hex_block(std::uint32_t address, const std::uint8_t* data, std::size_t length);
// The sum a hex-mode block carries.
std::uint16_t fw_block_sum(const std::uint8_t* data, std::size_t length);
// The hex-mode end message: code 1, then start and length of each file's range.
struct FwRange {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
};
std::vector<std::uint8_t> fw_hex_end(const std::vector<FwRange>& ranges);
// "user password\0", the login payload.
std::vector<std::uint8_t> fw_login_payload(std::string_view user, std::string_view password);

FwHeader read_fw_header(const std::uint8_t* bytes); // kFwHeaderSize bytes

// The Lu protocol: a fixed header, then 512-byte pieces each acknowledged by a reply whose first
// byte is 'a', then the status messages "S001" (flash erased) and "S002" (firmware written).
inline constexpr std::size_t kLuPiece = 512;
inline constexpr std::size_t kLuNormalHeaderSize = 36;
inline constexpr std::size_t kLuSpecialHeaderSize = 40;
inline constexpr std::uint8_t kLuAck = 'a';
inline constexpr std::string_view kLuErased = "S001";
inline constexpr std::string_view kLuWritten = "S002";
inline constexpr std::string_view kLuHeaderText1 = "utla0701";
inline constexpr std::string_view kLuHeaderText2 = "qrvtxn58";
inline constexpr std::string_view kLuHeaderText3 = "yyxdixqjv 815660";
inline constexpr std::uint8_t kLuApImage = 'l';
inline constexpr std::uint8_t kLuKernelImage = 'r';

// 36 bytes ("Lu_Normal") or 40 bytes ("Lu_Special", with the image kind after the size).
std::vector<std::uint8_t> lu_header(std::uint32_t image_size, bool special, bool ap_image);

} // namespace nw
