// The fallback download programs: found beside the program or in the data folder, started from an
// argument vector without a shell, a missing or broken program reported with its file name.
#include "common/address.h"
#include "common/fixed_text.h"
#include "firmware/download_tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace nw;

namespace {

class DownloadTools : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/nw-tools-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "beside");
        fs::create_directories(dir_ / "data");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A stand-in program that writes each of its arguments on a line of `record`, then the
    // password variable, then "end" (so a reader knows the file is whole).
    void stand_in(const fs::path& where, const fs::path& record) {
        std::ofstream(where) << "#!/bin/sh\n"
                             << "out='" << record.string() << "'\n"
                             << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
                             << "printf 'pw=%s\\nend\\n' \"$" << kToolPasswordVariable
                             << "\" >> \"$out.tmp\"\n"
                             << "mv \"$out.tmp\" \"$out\"\n";
        fs::permissions(where, fs::perms::owner_all);
    }

    // The lines the stand-in wrote, waited for up to five seconds.
    std::vector<std::string> recorded(const fs::path& record) {
        for (int i = 0; i < 500 && !fs::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> lines;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    DeviceRecord device(const char* ip, const char* user, const char* password) {
        DeviceRecord d{};
        d.ip = *parse_ipv4(ip);
        put_bounded_text(d.user_name, sizeof d.user_name, user);
        put_bounded_text(d.password, sizeof d.password, password);
        return d;
    }

    fs::path dir_;
};

TEST_F(DownloadTools, EachToolGetsItsArgumentVectorAndNoShellReadsThem) {
    // Names a shell would split or expand stay single arguments.
    const fs::path image = dir_ / "fw $(touch pwned) v1;2.bin";
    struct Case {
        const char* file;
        ToolHook hook;
        DeviceRecord record;
        std::string files;
        std::vector<std::string> expected;
    };
    const fs::path record = dir_ / "args.txt";
    const std::vector<fs::path> places = {dir_ / "beside", dir_ / "data"};
    const Case cases[] = {
        {kLuToolFile,
         lu_tool_hook(places),
         device("198.18.12.28", "admin", "secret"),
         image.string(),
         {image.string(), "198.18.12.28", "pw=", "end"}},
        {kGatewayToolFile,
         gateway_tool_hook(places),
         device("198.18.12.30", "admin", "s3 cr*t"),
         image.string(),
         {"198.18.12.30", image.string(), "admin", "pw=s3 cr*t", "end"}},
        // An empty user name keeps its place.
        {kGatewayToolFile,
         gateway_tool_hook(places),
         device("198.18.12.31", "", ""),
         image.string(),
         {"198.18.12.31", image.string(), "", "pw=", "end"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        fs::remove(record);
        fs::remove(dir_ / "beside" / k.file);
        stand_in(dir_ / "data" / k.file, record);
        const ToolStart start = k.hook(k.record, k.files);
        ASSERT_TRUE(start.started) << start.error;
        EXPECT_EQ(start.program, (dir_ / "data" / k.file).string());
        EXPECT_EQ(recorded(record), k.expected);
        EXPECT_FALSE(fs::exists(dir_ / "pwned"));
    }
    // Beside the program comes first.
    const fs::path other = dir_ / "beside.txt";
    stand_in(dir_ / "beside" / kLuToolFile, other);
    EXPECT_EQ(lu_tool_hook(places)(device("198.18.1.1", "", ""), image).program,
              (dir_ / "beside" / kLuToolFile).string());
    EXPECT_FALSE(recorded(other).empty());
}

TEST_F(DownloadTools, AMissingOrBrokenToolIsNeverAStart) {
    const std::vector<fs::path> places = {dir_ / "beside", dir_ / "data"};
    const ToolStart none = lu_tool_hook(places)(device("198.18.1.1", "", ""), "fw.bin");
    EXPECT_FALSE(none.started);
    EXPECT_EQ(none.program, kLuToolFile);
    EXPECT_NE(none.error.find((dir_ / "beside").string()), std::string::npos) << none.error;
    EXPECT_NE(none.error.find((dir_ / "data").string()), std::string::npos) << none.error;

    // There but not executable, or not a program the system can run.
    std::ofstream(dir_ / "data" / kGatewayToolFile) << "#!/bin/sh\nexit 0\n";
    fs::permissions(dir_ / "data" / kGatewayToolFile, fs::perms::owner_read | fs::perms::owner_write);
    const ToolStart denied = gateway_tool_hook(places)(device("198.18.1.1", "", ""), "fw.bin");
    EXPECT_FALSE(denied.started);
    EXPECT_EQ(denied.program, (dir_ / "data" / kGatewayToolFile).string());
    EXPECT_FALSE(denied.error.empty());
    std::ofstream(dir_ / "data" / kLuToolFile) << "\x7f"
                                               << "ELF garbage";
    fs::permissions(dir_ / "data" / kLuToolFile, fs::perms::owner_all);
    const ToolStart broken = lu_tool_hook(places)(device("198.18.1.1", "", ""), "fw.bin");
    EXPECT_FALSE(broken.started);
    EXPECT_FALSE(broken.error.empty());
}

} // namespace
