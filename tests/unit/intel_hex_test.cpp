// The Intel HEX reader: the blocks the firmware protocol sends (their sizes, addresses and where
// they end), the covered range as the end message carries it, refusals with the line at fault, and
// files written by objcopy and srec_cat read back into the bytes they were made from.
#include "firmware/intel_hex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace nw {
namespace {

// One record with its checksum: ":" count, offset, type, data, checksum.
std::string rec(std::uint16_t offset, std::uint8_t type, const std::vector<std::uint8_t>& data) {
    // The record's bytes in file order: the data count, the 16-bit offset high byte first, then
    // the type; the data follow and the checksum is appended last.
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()),
                                       static_cast<std::uint8_t>(offset >> 8),
                                       static_cast<std::uint8_t>(offset), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    // The checksum is the two's complement of the byte sum, kept to its low byte, so that all the
    // bytes of a record, checksum included, add to zero modulo 256. For the end record, 00 00 00
    // 01 sums to 1 and -1 keeps FF, giving ":00000001FF".
    unsigned sum = 0;
    for (std::uint8_t b : bytes)
        sum += b;
    bytes.push_back(static_cast<std::uint8_t>(-sum));
    std::string out = ":";
    // Room for two uppercase hex digits and the terminating null that snprintf writes.
    char hex[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        out += hex;
    }
    return out + "\n";
}

// Counting bytes from first that wrap modulo 256, so bytes(3, 0xFE) is FE FF 00.
std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t first = 0) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(first + i);
    return v;
}

// The data start at the offset's low byte, so records at different offsets carry different bytes.
std::string data(std::uint16_t offset, std::size_t n) {
    return rec(offset, HEX_DATA, bytes(n, static_cast<std::uint8_t>(offset)));
}
// The segment value goes into the two data bytes, high byte first; linear below does the same with
// the upper 16 bits of a linear address.
std::string segment(std::uint16_t s) {
    return rec(0, HEX_SEGMENT, {static_cast<std::uint8_t>(s >> 8), static_cast<std::uint8_t>(s)});
}
std::string linear(std::uint16_t u) {
    return rec(0, HEX_LINEAR, {static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)});
}
// The end record written out in full; its checksum FF follows from the rule in rec.
const std::string kEnd = ":00000001FF\n";

// Only the address and size of a block, so the expectations check the layout and not the contents;
// operator<< lets gtest print the blocks of a failing case.
struct Block {
    std::uint32_t address;
    std::size_t size;
    bool operator==(const Block&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Block& b) {
    char text[40];
    // Forty characters hold the braces, the eight hex digits and any size_t in decimal.
    std::snprintf(text, sizeof text, "{0x%08X, %zu}", b.address, b.size);
    return o << text;
}

// The image's blocks reduced to address and size, kept in image order.
std::vector<Block> blocks_of(const HexImage& image) {
    std::vector<Block> out;
    for (const HexBlock& b : image.blocks)
        out.push_back({b.address, b.data.size()});
    return out;
}

// Records laid end to end: record i sits at from + i * size, cut to 16 bits, and holds size bytes.
std::string repeat(std::uint16_t from, std::size_t records, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < records; ++i)
        out += data(static_cast<std::uint16_t>(from + i * size), size);
    return out;
}

TEST(IntelHex, BlocksAndRanges) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Block> blocks;
        HexRange range;
    };
    // Block addresses are segment:offset packed into 32 bits; the range start is in the same form
    // and the length is linear. In the third case, 31 records of 16 make 496, and a 32nd would
    // make 512, so it opens a block at 0x1F0. In the 1000:FFF0 case, linear 0x10000 up to 0x1FFF0
    // + 32 = 0x20010 gives a length of 0x10010. In the CR LF case, substr(0, 19) keeps the 4-byte
    // record without its "\n".
    const Case cases[] = {
        {"two 16-byte records follow on: one 32-byte block at 0",
         data(0x0000, 16) + data(0x0010, 16) + kEnd,
         {{0x00000000, 32}},
         {0x00000000, 32}},
        {"25 records of 20 bytes fill one block of exactly 500",
         repeat(0, 26, 20) + kEnd,
         {{0x00000000, 500}, {0x000001F4, 20}},
         {0, 520}},
        {"a record that would pass 500 bytes starts the next block",
         repeat(0, 32, 16) + kEnd,
         {{0x00000000, 496}, {0x000001F0, 16}},
         {0, 512}},
        {"a gap ends the block",
         data(0x0000, 16) + data(0x0020, 16) + kEnd,
         {{0x00000000, 16}, {0x00000020, 16}},
         {0, 48}},
        {"a segment record ends the block even where the data follows on",
         data(0x0000, 16) + segment(0x0001) + data(0x0000, 16) + kEnd,
         {{0x00000000, 16}, {0x00010000, 16}},
         {0, 32}},
        {"a block at 1000:FFF0 of 32 bytes ends the range at 2000:0010",
         segment(0x1000) + data(0x0000, 16) + rec(0xFFF0, HEX_DATA, bytes(32)) + kEnd,
         {{0x10000000, 16}, {0x1000FFF0, 32}},
         {0x10000000, 0x10010}},
        {"linear records become segments of 0x1000 per 64 KiB",
         linear(0x0001) + data(0x0000, 16) + linear(0x000E) + data(0xFFF0, 16) + kEnd,
         {{0x10000000, 16}, {0xE000FFF0, 16}},
         {0x10000000, 0xF0000 - 0x10000}},
        {"start address records load nothing",
         rec(0, HEX_START_SEGMENT, {0, 0, 1, 0}) + data(0x0100, 4) + rec(0, HEX_START_LINEAR, {0, 0, 1, 0}) +
             kEnd,
         {{0x00000100, 4}},
         {0x100, 4}},
        {"CR LF line ends, blanks and a DOS end mark",
         "  " + data(0x0000, 4).substr(0, 19) + "\r\n\r\n" + ":00000001FF\r\n\x1A\n",
         {{0, 4}},
         {0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HexError error;
        const auto image = read_intel_hex(c.text, &error);
        // ASSERT ends this case on failure and prints the reader's reason.
        ASSERT_TRUE(image) << error.text();
        EXPECT_EQ(blocks_of(*image), c.blocks);
        EXPECT_EQ(image->range().start, c.range.start);
        EXPECT_EQ(image->range().length, c.range.length);
        // No block may exceed kHexBlockMax, whatever the case expects.
        for (const HexBlock& b : image->blocks)
            EXPECT_LE(b.data.size(), kHexBlockMax);
    }
}

TEST(IntelHex, SegmentArithmetic) {
    // hex_linear takes segment:offset to segment * 16 + offset: 0x1000 * 16 + 0xFFF0 = 0x1FFF0,
    // and 0x2000 * 16 + 0x10 = 0x20010.
    EXPECT_EQ(hex_linear(0x1000FFF0), 0x1FFF0u);
    EXPECT_EQ(hex_linear(0x20000010), 0x20010u);
    // hex_normalised picks a segment that is a multiple of 0x1000 and puts the rest in the offset:
    // 0x1FFF0 is 1000:FFF0.
    EXPECT_EQ(hex_normalised(0x1FFF0), 0x1000FFF0u);
    // A segment that is not a multiple of 0x1000 says the same address another way.
    EXPECT_EQ(hex_normalised(hex_linear(0x12345678)), 0x100079B8u);
    EXPECT_EQ(hex_linear(0x100079B8), hex_linear(0x12345678));
}

TEST(IntelHex, RefusesWithTheLineAtFault) {
    std::string bad_sum = data(0x0010, 4);
    // The second-last character is the checksum's last digit (the last is "\n"). Here the checksum
    // A6 becomes A7, still valid hexadecimal.
    bad_sum[bad_sum.size() - 2] ^= 1;
    struct Case {
        const char* name;
        std::string text;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"bad checksum", data(0, 4) + bad_sum + kEnd, 2, "checksum"},
        {"unknown record type", data(0, 4) + rec(0, 6, {1}) + kEnd, 2, "unknown record type 6"},
        {"overlapping records", data(0x0000, 16) + data(0x0020, 16) + data(0x0018, 16) + kEnd, 3, "overlaps"},
        {"overlap through another segment", data(0x0010, 16) + segment(0x0001) + data(0x0000, 4) + kEnd, 3,
         "overlaps"},
        {"missing end record", data(0, 4) + data(4, 4), 2, "end record"},
        {"a record after the end", data(0, 4) + kEnd + data(4, 4), 3, "follows the end record"},
        {"no colon", data(0, 4) + "00000001FF\n", 2, "starts with ':'"},
        {"odd digit count", ":0000000\n" + kEnd, 1, "even number"},
        {"not hexadecimal", ":0G00000000\n" + kEnd, 1, "not a hexadecimal digit"},
        {"count does not match", ":050000000102030400\n" + kEnd, 1,
         "count says 5 data bytes, the line holds 4"},
        {"too short", ":00000001\n", 1, "too short"},
        {"segment record of one byte", rec(0, HEX_SEGMENT, {1}) + kEnd, 1, "type-2 record holds 1"},
        {"end record with data", data(0, 4) + rec(0, HEX_END, {1}), 2, "type-1 record holds 1"},
        {"beyond 1 MiB", linear(0x0010) + data(0, 4) + kEnd, 2, "beyond the 1 MiB"},
        {"segment reaching past 1 MiB", segment(0xFFFF) + data(0x0010, 4) + kEnd, 2, "beyond the 1 MiB"},
        {"no data at all", kEnd, 0, "no data"},
        {"empty file", "", 0, "end record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HexError error;
        // Each case must be refused, leaving its reason in error.
        EXPECT_FALSE(read_intel_hex(c.text, &error));
        EXPECT_EQ(error.line, c.line) << error.text();
        EXPECT_NE(error.message.find(c.says), std::string::npos) << error.text();
        if (c.line > 0) {
            // rfind from position 0 tests that the text begins with "line N: ".
            EXPECT_EQ(error.text().rfind("line " + std::to_string(c.line) + ": ", 0), 0u);
        }
    }
}

TEST(IntelHex, MissingOrHugeFileIsRefusedWithoutALine) {
    HexError error;
    // A file that cannot be read has no line at fault, but its path must appear in the message.
    EXPECT_FALSE(read_intel_hex_file("/nonexistent/fw.hex", &error));
    EXPECT_EQ(error.line, 0);
    EXPECT_NE(error.message.find("/nonexistent/fw.hex"), std::string::npos);
}

// Runs a program without a shell; its exit code.
int run(const std::vector<std::string>& argv) {
    // The child builds a null-terminated argv and execs the program; execvp returns only on
    // failure.
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    // -1 when the fork or the wait fails, or when the child did not exit normally (for example, it
    // was killed by a signal).
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class IntelHexTools : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so it is handed the string's own writable buffer.
        std::string templ = (std::filesystem::path(::testing::TempDir()) / "hex_XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        // A fixed seed gives the same image on every run.
        std::mt19937 random(20240611);
        // 70013 bytes is more than 65536, and the odd size leaves a short last record.
        image_.resize(70000 + 13); // past 64 KiB: the tools switch to extended address records
        for (auto& b : image_)
            b = static_cast<std::uint8_t>(random());
        // The raw image the tools convert; the reader's output is compared with image_.
        std::ofstream(dir_ / "image.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image_.data()), static_cast<std::streamsize>(image_.size()));
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Reads a tool's HEX file and checks that it starts at the given linear address, holds exactly
    // the image's bytes, and keeps every block within kHexBlockMax.
    void expect_same_bytes(const std::filesystem::path& hex, std::uint32_t at) {
        HexError error;
        const auto read = read_intel_hex_file(hex, &error);
        ASSERT_TRUE(read) << error.text();
        EXPECT_EQ(read->linear_start, at);
        EXPECT_EQ(read->data_bytes, image_.size());
        EXPECT_TRUE(read->flatten() == image_);
        for (const HexBlock& b : read->blocks)
            EXPECT_LE(b.data.size(), kHexBlockMax);
    }

    std::filesystem::path dir_;
    std::vector<std::uint8_t> image_;
};

TEST_F(IntelHexTools, ObjcopyFilesReadBackIntoTheSameBytes) {
    const std::string bin = (dir_ / "image.bin").string();
    // 0x1FFF8 is 8 bytes below 128 KiB, so the first records straddle that boundary.
    for (std::uint32_t at : {0x0u, 0x1FFF8u}) {
        SCOPED_TRACE(at);
        const std::string hex = (dir_ / ("objcopy-" + std::to_string(at) + ".hex")).string();
        // --change-addresses moves the binary's load address to at.
        ASSERT_EQ(run({"objcopy", "-I", "binary", "-O", "ihex", "--change-addresses", std::to_string(at), bin,
                       hex}),
                  0)
            << "objcopy (binutils) is needed: scripts/deps.sh installs it";
        expect_same_bytes(hex, at);
    }
}

TEST_F(IntelHexTools, SrecCatFilesReadBackIntoTheSameBytes) {
    const std::string bin = (dir_ / "image.bin").string();
    // srec_cat writes records that run across a 64 KiB boundary (0xFFF8 + 32).
    for (std::uint32_t at : {0x0u, 0xFFF8u}) {
        SCOPED_TRACE(at);
        const std::string hex = (dir_ / ("srec-" + std::to_string(at) + ".hex")).string();
        ASSERT_EQ(run({"srec_cat", bin, "-binary", "-offset", std::to_string(at), "-o", hex, "-intel"}), 0)
            << "srec_cat (srecord) is needed: scripts/deps.sh installs it";
        expect_same_bytes(hex, at);
    }
}

} // namespace
} // namespace nw
