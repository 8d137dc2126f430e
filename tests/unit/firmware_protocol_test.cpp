// The firmware protocols' bytes and decisions without a device: message layouts, the Lu header
// of both types, the login reply texts, the magic comparison, the file-name rule and versions.
#include "commands/firmware.h"
#include "firmware/firmware_protocol.h"
#include "firmware/firmware_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace nw {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(FirmwareProtocol, MessageLayouts) {
    // Layout: a 2-byte code, a 4-byte parameter and a 2-byte payload length, each low byte first,
    // then the payload.
    EXPECT_EQ(fw_message(FW_HELLO, 0), (Bytes{5, 0, 0, 0, 0, 0, 0, 0}));
    const Bytes magic(16, 'M');
    Bytes check = {6, 0, 0xFF, 0xFF, 0xFF, 0xFF, 16, 0};
    check.insert(check.end(), magic.begin(), magic.end());
    EXPECT_EQ(fw_message(FW_MAGIC, kFwMagicParam, magic.data(), magic.size()), check);
    // A hex block: address, length, data, then the 16-bit sum low byte first (not in length).
    const Bytes data = {0xFF, 0xFF, 0x02};
    // 0x1000FFF0 is stored as F0 FF 00 10. The sum is 0xFF + 0xFF + 0x02 = 0x0200, sent as 00 02.
    EXPECT_EQ(fw_hex_block(0x1000FFF0, data.data(), data.size()),
              (Bytes{0, 0, 0xF0, 0xFF, 0x00, 0x10, 3, 0, 0xFF, 0xFF, 0x02, 0x00, 0x02}));
    // The hex end: the code, then start and length straight after it.
    EXPECT_EQ(fw_hex_end({{0x10000000, 0x10010}}), (Bytes{1, 0, 0, 0, 0, 0x10, 0x10, 0, 1, 0}));
    // 70000 is 0x00011170, stored low byte first as 70 11 01 00, with no payload.
    EXPECT_EQ(fw_message(FW_END, 70000), (Bytes{1, 0, 0x70, 0x11, 0x01, 0, 0, 0}));
    // User and password are joined by one space and ended with a NUL. Empty names still give the
    // space.
    EXPECT_EQ(fw_login_payload("admin", "pw"), (Bytes{'a', 'd', 'm', 'i', 'n', ' ', 'p', 'w', 0}));
    EXPECT_EQ(fw_login_payload("", ""), (Bytes{' ', 0}));
}

TEST(FirmwareProtocol, LuHeaderOfBothTypes) {
    // The last four bytes hold 1025 = 0x401 low byte first. The third argument chooses 'l' or 'r'
    // for the four bytes appended when the second is true.
    const Bytes normal = lu_header(1025, false, true);
    ASSERT_EQ(normal.size(), 36u);
    EXPECT_EQ(std::string(normal.begin(), normal.begin() + 32), "utla0701qrvtxn58yyxdixqjv 815660");
    EXPECT_EQ(Bytes(normal.begin() + 32, normal.end()), (Bytes{0x01, 0x04, 0, 0}));
    const Bytes ap = lu_header(1025, true, true);
    ASSERT_EQ(ap.size(), 40u);
    EXPECT_EQ(Bytes(ap.begin(), ap.begin() + 36), normal);
    EXPECT_EQ(Bytes(ap.begin() + 36, ap.end()), (Bytes{'l', 0, 0, 0}));
    const Bytes kernel = lu_header(1025, true, false);
    EXPECT_EQ(Bytes(kernel.begin() + 36, kernel.end()), (Bytes{'r', 0, 0, 0}));
}

TEST(FirmwareProtocol, LoginReplyTexts) {
    struct Case {
        const char* text;
        int result;
    };
    const Case cases[] = {
        {"", 3},
        {"Login OK, Model NS-2104", 3},
        {"Model NS-1101", -1},   // another model
        {"Welcome NS-2104", -1}, // no "Model"
        {"Password incorrect", -3},
        {"Model NS-2104 INCORRECT user", -3},
    };
    // Either case of "incorrect" gives -3 regardless of the model. Without that, -1 covers a
    // missing "Model" or another model name.
    for (const Case& c : cases)
        EXPECT_EQ(login_reply_result(c.text, "NS-2104"), c.result) << c.text;
}

TEST(FirmwareProtocol, MagicComparison) {
    Bytes image(16, 0);
    const std::string text = "ZEMA-4000 FW";
    std::copy(text.begin(), text.end(), image.begin());
    // The expected text is padded with NULs to `length` before it is compared with the image's
    // first bytes.
    const auto matches = [&](std::string expected, std::size_t length) {
        expected.resize(std::max(expected.size(), length), '\0');
        return magic_matches(reinterpret_cast<const std::uint8_t*>(expected.data()), length, image.data());
    };
    EXPECT_TRUE(matches("ZEMA-4000 FW", 12));
    EXPECT_TRUE(matches("ZEMA-4000 FW", 16)); // NUL-padded
    EXPECT_FALSE(matches("ZEMA-4000 FX", 12));
    EXPECT_FALSE(matches("ZEMA", 4)); // a prefix is not the magic
    EXPECT_FALSE(matches("", 0));     // an empty expectation matches nothing
    EXPECT_FALSE(matches("ZEMA-4000 FW plus more", 22));
}

TEST(FirmwareProtocol, FileNameRuleAndVersions) {
    std::string templ = (std::filesystem::path(::testing::TempDir()) / "fwname_XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    const std::filesystem::path dir = templ;
    struct Case {
        const char* name;
        bool passes;
    };
    // ".hex", ".hexa", ".bin" and ".dld" endings pass, in any case. ".hex.txt" and ".elf" fail.
    for (const Case& c : {Case{"FW.HEX", true}, Case{"fw.hex.txt", false}, Case{"fw.hexa", true},
                          Case{"image.bin", true}, Case{"image.dld", true}, Case{"image.elf", false}}) {
        std::ofstream(dir / c.name) << "x";
        EXPECT_EQ(check_firmware_file(dir / c.name), c.passes) << c.name;
    }
    EXPECT_FALSE(check_firmware_file(dir / "missing.hex"));
    std::filesystem::create_directory(dir / "folder.hex");
    EXPECT_FALSE(check_firmware_file(dir / "folder.hex"));
    // A bare ".hex" with no stem fails, like a missing file or a directory.
    EXPECT_FALSE(check_firmware_file(".hex"));
    std::filesystem::remove_all(dir);

    EXPECT_EQ(version_in_text("TerminalSrv V2.14"), (FirmwareVersion{2, 14}));
    // The lowercase "v3.1" is passed over, and "V2.20" is the version found.
    EXPECT_EQ(version_in_text("NS-2104_v3.1_V2.20.hex"), (FirmwareVersion{2, 20}));
    EXPECT_FALSE(version_in_text("Lu Firmware 1.0.8"));
    // Versions compare by number, so 2.9 comes before 2.14.
    EXPECT_LT((FirmwareVersion{2, 9}), (FirmwareVersion{2, 14}));
}

TEST(FirmwareProtocol, OutcomesOfTransferResults) {
    const auto of = [](int code, FirmwareFailure f) {
        // Only the code and the failure kind are set; the other fields stay empty.
        return firmware_outcome(TransferResult{code, f, "", 0, {}, false, {}, {}});
    };
    EXPECT_EQ(of(8, FirmwareFailure::none), Outcome::done);
    EXPECT_EQ(of(0, FirmwareFailure::cancelled), Outcome::cancelled);
    EXPECT_EQ(of(0, FirmwareFailure::closed), Outcome::unreachable);
    EXPECT_EQ(of(-2, FirmwareFailure::bad_magic), Outcome::refused);
    EXPECT_EQ(of(0, FirmwareFailure::file), Outcome::invalid);
}

} // namespace
} // namespace nw
