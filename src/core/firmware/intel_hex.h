// The Intel HEX reader of the firmware download: a whole file is read and checked before a single
// byte goes to a device, so a bad checksum, an unknown record type, overlapping data or a missing
// end record stops the download with the line at fault instead of leaving half an image in flash.
//
// The image comes out as the blocks the TCP firmware protocol sends: at most 500 data bytes each,
// every block one run of consecutive addresses, tagged with a 32-bit address in segment:offset
// form (segment in the high 16 bits). A block ends when it would grow past 500 bytes, at every
// extended address record and wherever the next record does not follow on. Segment records
// (type 2) keep the file's segment; linear records (type 4) become segment upper × 0x1000. The
// devices address 1 MiB this way, so data at or above linear 0x100000 is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nw {

// The most data bytes one data-block message carries in hex mode.
inline constexpr std::size_t kHexBlockMax = 500;
// What the devices' segment:offset addresses reach.
inline constexpr std::uint32_t kHexAddressLimit = 0x100000;
// A HEX file of a 1 MiB image is under 3 MiB; anything far larger is not a firmware file.
inline constexpr std::uintmax_t kHexFileSizeLimit = 16u * 1024 * 1024;

enum HexRecordType : std::uint8_t {
    HEX_DATA = 0,
    HEX_END = 1,
    HEX_SEGMENT = 2,       // extended segment address: the segment for the records that follow
    HEX_START_SEGMENT = 3, // start address CS:IP, nothing to load
    HEX_LINEAR = 4,        // extended linear address: the upper 16 address bits
    HEX_START_LINEAR = 5,  // start address EIP, nothing to load
};

struct HexBlock {
    std::uint32_t address = 0; // segment << 16 | offset
    std::vector<std::uint8_t> data;
};

// Segment:offset arithmetic of the protocol.
constexpr std::uint32_t hex_linear(std::uint32_t segment_offset) {
    return (segment_offset & 0xFFFFu) + (segment_offset >> 16) * 16u;
}
// The form the end message sends: segment = 0x1000 × (linear >> 16), offset = linear & 0xFFFF.
constexpr std::uint32_t hex_normalised(std::uint32_t linear) {
    return ((linear >> 16) * 0x1000u) << 16 | (linear & 0xFFFFu);
}

// The addresses one file covers, as the end message carries them.
struct HexRange {
    std::uint32_t start = 0;  // normalised segment:offset of the lowest address
    std::uint32_t length = 0; // bytes from the lowest address to one past the highest
};

struct HexImage {
    std::vector<HexBlock> blocks; // in file order
    std::size_t data_bytes = 0;
    std::uint32_t linear_start = 0; // lowest linear address with data (0 when none)
    std::uint32_t linear_end = 0;   // one past the highest
    int lines = 0;                  // lines read, the end record's included

    HexRange range() const { return {hex_normalised(linear_start), linear_end - linear_start}; }
    // Every byte at its linear address from linear_start, gaps as 0xFF (erased flash).
    std::vector<std::uint8_t> flatten() const;
};

struct HexError {
    int line = 0; // 1-based; 0 for the file as a whole
    std::string message;
    // "line N: message", or the message alone without a line.
    std::string text() const;
};

// Reads HEX text. Lines end with LF or CR LF; blank lines are skipped; after the end record only
// blank lines (and a DOS end-of-file mark) may follow.
std::optional<HexImage> read_intel_hex(std::string_view text, HexError* error = nullptr);
// Reads a HEX file; a file that cannot be read, or is larger than kHexFileSizeLimit, is an error
// without a line.
std::optional<HexImage> read_intel_hex_file(const std::filesystem::path& path, HexError* error = nullptr);

} // namespace nw
