// Firmware downloads against the simulator (fleet tests/integration/firmware-fleet.json): the
// image each path stores on the device is the file's, every injected fault ends with its own
// outcome and message, and a transfer that fails or is cancelled midway is never a success and
// leaves no completed image behind.
#include "testnet_env.h"

#include "commands/firmware.h"
#include "common/fixed_text.h"
#include "firmware/download_tools.h"
#include "firmware/intel_hex.h"
#include "marker_workstation.h"
#include "scripted_operator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

namespace nw::testing {
namespace {

namespace fs = std::filesystem;

// The record a search leaves in the table, with the AP information the version rule reads.
DeviceRecord record_at(const std::string& ip, bool logged_in = true) {
    // A missing "ap_info" gives an empty field. put_bounded_text keeps the copy within the
    // record's array.
    DeviceRecord r = fleet_record(ip, logged_in);
    put_bounded_text(r.ap_info, sizeof r.ap_info, fleet_device(ip).value("ap_info", ""));
    return r;
}

FirmwareTimings quick() {
    // Short waits against the local simulator. zema_attempts = 2 is why the retry test below
    // expects exactly two incomplete transfers.
    FirmwareTimings t;
    t.reply_wait_ms = 1000;
    t.reply_waits = 3;
    t.settle_ms = 0;
    t.zema_settle_ms = 200;
    t.zema_retry_pause_ms = 100;
    t.zema_attempts = 2;
    t.gateway_wait_ms = 100;
    t.lu_second_ms = 200;
    t.lu_first_answer_waits = 10;
    t.lu_period_waits = 10;
    return t;
}

std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
    // The seed is fixed, so each call with the same n and seed yields the same bytes. Each byte is
    // the low 8 bits of a 32-bit output.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<std::uint8_t>(random());
    return v;
}

void write_file(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary, flushed and closed at the end of this statement, before the file
    // is read back.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An Intel HEX text of `bytes` from linear address `at`: 32-byte records, a linear address record
// at every 64 KiB.
std::string hex_text(const std::vector<std::uint8_t>& bytes, std::uint32_t at) {
    // Each record is a count byte, a 16-bit offset high byte first, a type, the data and a
    // checksum, written as ':' plus uppercase hex and CR LF.
    std::string out;
    const auto record = [&](std::uint16_t offset, std::uint8_t type, const std::uint8_t* data,
                            std::size_t n) {
        std::vector<std::uint8_t> r = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(offset >> 8),
                                       static_cast<std::uint8_t>(offset), type};
        r.insert(r.end(), data, data + n);
        unsigned sum = 0;
        for (auto b : r)
            sum += b;
        // The checksum is the two's complement of the sum, so all bytes of a record add up to 0
        // mod 256. A sum of 0x1F5 gives 0x0B.
        r.push_back(static_cast<std::uint8_t>(-sum));
        out += ':';
        char h[3];
        for (auto b : r) {
            std::snprintf(h, sizeof h, "%02X", b);
            out += h;
        }
        out += "\r\n";
    };
    // a >> 16 is at most 0xFFFF, so this start value forces a linear address record before the
    // first data record.
    std::uint32_t upper = 0xFFFFFFFF;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::uint32_t a = at + static_cast<std::uint32_t>(i);
        if ((a >> 16) != upper) {
            upper = a >> 16;
            const std::uint8_t u[2] = {static_cast<std::uint8_t>(upper >> 8),
                                       static_cast<std::uint8_t>(upper)};
            record(0, HEX_LINEAR, u, 2);
        }
        // A record is cut at 32 bytes, at the end of the data, or at the next 64 KiB boundary.
        // Starting at 0x1FFF0, the first record holds 16 bytes, and 0x20000 then gets its own
        // linear record with upper 2.
        const std::size_t n = std::min<std::size_t>({32, bytes.size() - i, 0x10000 - (a & 0xFFFF)});
        // The cast keeps the low 16 bits of the address as the record offset.
        record(static_cast<std::uint16_t>(a), HEX_DATA, bytes.data() + i, n);
        i += n;
    }
    record(0, HEX_END, nullptr, 0);
    return out;
}

nlohmann::json sim_firmware(const DeviceRecord& r) {
    const std::string answer = sim_control("firmware " + format_mac_always(r.mac));
    // A non-JSON answer is flagged by the EXPECT but still returned, as a discarded value.
    auto j = nlohmann::json::parse(answer, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << answer;
    return j;
}

std::vector<std::uint8_t> sim_image(const DeviceRecord& r, const fs::path& dir) {
    // The file name comes from the device's IP, so each device gets its own file in the test
    // folder. The simulator must answer "ok" to the save.
    const fs::path p = dir / ("sim-" + format_ipv4(r.ip) + ".img");
    EXPECT_EQ(sim_control("firmware " + format_mac_always(r.mac) + " save " + p.string()), "ok");
    return read_file(p);
}

// An operator that presses Cancel once the transfer has come this far.
class CancellingOperator : public ScriptedOperator {
  public:
    // Any value above 100 means no progress report triggers a cancel.
    int cancel_at_percent = 101;
    void run_blocking(const OperatorText& title,
                      const std::function<void(const std::atomic<bool>&)>& work) override {
        // The work gets this local flag, not the token the base class passes, so only progress()
        // below can cancel it.
        std::atomic<bool> cancel{false};
        // The pointer is valid only during this call; it is cleared at 500 so that later progress
        // reports do not write to the stack.
        cancel_ = &cancel;
        ScriptedOperator::run_blocking(title, [&](const std::atomic<bool>&) { work(cancel); });
        cancel_ = nullptr;
    }
    void progress(int percent, const OperatorText& text) override {
        ScriptedOperator::progress(percent, text);
        if (cancel_ && percent >= cancel_at_percent) cancel_->store(true);
    }

  private:
    std::atomic<bool>* cancel_ = nullptr;
};

class Firmware : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
        // mkdtemp replaces the X's in place, hence the writable string.
        std::string templ = (fs::path(::testing::TempDir()) / "fw_it_XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        // The simulator writes the images it stored into this folder.
        fs::permissions(dir_, fs::perms::all);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // A binary image that ends with the magic string the ZEMA devices of the fleet expect.
    fs::path binary_file(const std::string& name, std::size_t size, unsigned seed,
                         const std::string& magic = "ZEMA-4000 FW") {
        // The last 16 bytes are zeroed and the magic is written at their start. size must be at
        // least 16, and the magic at most 16 characters.
        auto bytes = random_bytes(size, seed);
        std::fill(bytes.end() - 16, bytes.end(), 0);
        std::copy(magic.begin(), magic.end(), bytes.end() - 16);
        const fs::path p = dir_ / name;
        write_file(p, bytes);
        return p;
    }
    fs::path hex_file(const std::string& name, const std::vector<std::uint8_t>& bytes, std::uint32_t at) {
        const fs::path p = dir_ / name;
        std::ofstream(p) << hex_text(bytes, at);
        return p;
    }

    Report download(Operator& op, std::vector<DeviceRecord*> devices, const fs::path& file,
                    std::vector<FirmwareDeviceResult>* results = nullptr, bool apply_all = false,
                    FirmwareRequest request = {}) {
        MarkerWorkstation ws;
        CommandContext c(op, ws);
        // Forms are copied only when the operator is a ScriptedOperator; CancellingOperator
        // derives from it, so it qualifies as well.
        if (auto* scripted = dynamic_cast<ScriptedOperator*>(&op)) c.forms = scripted->forms;
        c.selection.selected = devices;
        // devices must be non-empty; the first one is the focused device.
        c.selection.first = devices.front();
        request.file = file;
        request.apply_all = apply_all;
        // Every download here uses the short timings, whatever the request held.
        request.timings = quick();
        const Report r = download_firmware(c, request, results);
        // Whatever the outcome, the workstation's depth must be back at 0 once the download
        // returns.
        EXPECT_EQ(ws.depth, 0);
        return r;
    }

    fs::path dir_;
};

TEST_F(Firmware, EveryPathStoresTheFileOnTheDevice) {
    const auto image = random_bytes(70000, 1);
    // 70000 bytes from 0x1FFF0 end at 0x3115F, so the text holds linear records for upper 1, 2 and
    // 3.
    const fs::path hex = hex_file("NS-2104_V2.20.hex", image, 0x1FFF0);
    const fs::path bin = binary_file("ZEMA-4000.bin", 5000, 2);
    const fs::path lu = binary_file("Lu.bin", 1025, 3, "lu");
    struct Case {
        const char* ip;
        fs::path file;
        const char* mode;
    };
    for (const Case& k : {Case{"198.18.12.10", hex, "hex"}, Case{"198.18.12.14", hex, "hex"},
                          Case{"198.18.12.11", bin, "binary"}, Case{"198.18.12.12", lu, "lu"},
                          Case{"198.18.12.13", lu, "lu"}}) {
        SCOPED_TRACE(k.ip);
        DeviceRecord r = record_at(k.ip);
        const auto before = sim_firmware(r);
        ScriptedOperator op;
        // Only the Lu cases ask; the other paths leave the answer unused.
        op.answers = {true}; // the Lu family's confirmation
        std::vector<FirmwareDeviceResult> results;
        const Report report = download(op, {&r}, k.file, &results);
        // results[0] is only read in the failure message.
        ASSERT_EQ(report.outcome, Outcome::done) << results[0].error << ::testing::PrintToString(op.texts());
        EXPECT_EQ(op.texts().back(), OperatorText(firmware_text::upgraded, device_text_args(r)).render());
        const auto after = sim_firmware(r);
        EXPECT_EQ(after["completed"], before["completed"].get<int>() + 1);
        EXPECT_EQ(after["mode"], k.mode);
        const auto stored = sim_image(r, dir_);
        // For the hex path the device stores the decoded bytes at their start address, not the
        // text.
        if (std::string(k.mode) == "hex") {
            EXPECT_EQ(after["image_start"], 0x1FFF0);
            EXPECT_TRUE(stored == image) << stored.size();
        } else {
            // The binary and Lu paths store the file byte for byte, magic tail included.
            EXPECT_TRUE(stored == read_file(k.file)) << stored.size();
        }
        EXPECT_FALSE(op.progress_seen.empty());
        EXPECT_EQ(op.progress_seen.back().first, 100);
    }
    // The device that reported no type was probed and keeps what was found.
    DeviceRecord probed = record_at("198.18.12.14");
    ScriptedOperator op;
    download(op, {&probed}, hex);
    EXPECT_EQ(probed.protocol_level, 1);
}

TEST_F(Firmware, LuSpecialTellsKernelFromAp) {
    const fs::path lu = binary_file("Lu-kernel.bin", 600, 4, "lu");
    for (bool kernel : {true, false}) {
        DeviceRecord r = record_at("198.18.12.13");
        ScriptedOperator op;
        op.answers = {true};
        FirmwareRequest request;
        request.kernel = kernel;
        ASSERT_EQ(download(op, {&r}, lu, nullptr, false, request).outcome, Outcome::done);
        // The kernel flag decides which of the simulator's lu_kind values the device ends up with.
        EXPECT_EQ(sim_firmware(r)["lu_kind"], kernel ? "r" : "l");
    }
}

TEST_F(Firmware, FaultsEndWithTheirOwnOutcome) {
    const fs::path hex = hex_file("fw.hex", random_bytes(4000, 5), 0);
    const fs::path bin = binary_file("fw.bin", 8000, 6);
    const auto not_downloaded = [](const DeviceRecord& r) {
        return OperatorText(firmware_text::not_downloaded, device_text_args(r)).render();
    };
    struct Case {
        const char* ip;
        fs::path file;
        Outcome outcome;
        int code;
        FirmwareFailure failure;
        bool completed;      // the device holds a completed image afterwards
        std::string message; // "" for not_downloaded
    };
    const Case cases[] = {
        {"198.18.12.21", hex, Outcome::refused, 0, FirmwareFailure::refused, false, ""},
        {"198.18.12.22", hex, Outcome::refused, -3, FirmwareFailure::bad_login, false,
         OperatorText(firmware_text::bad_login, device_text_args(record_at("198.18.12.22"))).render()},
        {"198.18.12.23", bin, Outcome::refused, -2, FirmwareFailure::bad_magic, false,
         firmware_text::bad_magic},
        {"198.18.12.24", hex, Outcome::done, 8, FirmwareFailure::none, true,
         OperatorText(firmware_text::upgraded, device_text_args(record_at("198.18.12.24"))).render()},
        {"198.18.12.25", hex, Outcome::unreachable, 0, FirmwareFailure::closed, false, ""},
        {"198.18.12.26", hex, Outcome::refused, -1, FirmwareFailure::rejected, false,
         OperatorText(firmware_text::unmatched, device_text_args(record_at("198.18.12.26"))).render()},
        {"198.18.12.30", bin, Outcome::unreachable, 0, FirmwareFailure::closed, false, ""},
        {"198.18.12.28", bin, Outcome::unreachable, 0, FirmwareFailure::closed, false, ""},
        {"198.18.12.29", bin, Outcome::refused, 0, FirmwareFailure::refused, false, ""},
        {"198.18.12.32", bin, Outcome::unreachable, 0, FirmwareFailure::closed, false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ip);
        DeviceRecord r = record_at(k.ip);
        const auto before = sim_firmware(r);
        ScriptedOperator op;
        op.answers = {true};
        std::vector<FirmwareDeviceResult> results;
        const Report report = download(op, {&r}, k.file, &results);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(report.outcome, k.outcome) << results[0].error;
        EXPECT_EQ(results[0].transfer.code, k.code) << results[0].error;
        EXPECT_EQ(results[0].transfer.failure, k.failure) << results[0].error;
        // No row passes a tool hook, so none of these devices may be handed over to a tool.
        EXPECT_FALSE(results[0].transfer.tool_started);
        ASSERT_FALSE(op.texts().empty());
        EXPECT_EQ(op.texts().back(), k.message.empty() ? not_downloaded(r) : k.message);
        const auto after = sim_firmware(r);
        EXPECT_EQ(after["completed"].get<int>() - before["completed"].get<int>(), k.completed ? 1 : 0);
    }
}

TEST_F(Firmware, ZemaRetriesThenNeedsItsToolAndLuNormalHandsOverAfterTheHeader) {
    const fs::path bin = binary_file("fw.bin", 8000, 7);
    {
        DeviceRecord r = record_at("198.18.12.30");
        const auto before = sim_firmware(r);
        std::vector<std::pair<std::string, std::string>> started;
        FirmwareRequest request;
        // The hook records the device's IP and the file path and reports that it started.
        request.gateway_tool = [&](const DeviceRecord& d, const fs::path& f) {
            started.emplace_back(format_ipv4(d.ip), f.string());
            return true;
        };
        ScriptedOperator op;
        std::vector<FirmwareDeviceResult> results;
        download(op, {&r}, bin, &results, false, request);
        // Two attempts, each dropped midway, then the tool; the report says it was the tool.
        EXPECT_EQ(sim_firmware(r)["incomplete"].get<int>() - before["incomplete"].get<int>(), 2);
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].first, "198.18.12.30");
        EXPECT_TRUE(results[0].transfer.tool_started);
    }
    {
        DeviceRecord r = record_at("198.18.12.28");
        int started = 0;
        FirmwareRequest request;
        // The comma expression counts the call and still returns true.
        request.lu_tool = [&](const DeviceRecord&, const fs::path&) { return ++started, true; };
        ScriptedOperator op;
        op.answers = {true};
        std::vector<FirmwareDeviceResult> results;
        download(op, {&r}, bin, &results, false, request);
        EXPECT_EQ(started, 1);
        EXPECT_TRUE(results[0].transfer.tool_started);
    }
    {
        // The Lu tool is not there: the device fails, and the message names the file.
        DeviceRecord r = record_at("198.18.12.28");
        FirmwareRequest request;
        // The folder "no-tools-here" is never created, so the hook cannot find kLuToolFile. The
        // failure must then read as closed, with tool_started false.
        request.lu_tool = lu_tool_hook({fs::path(dir_) / "no-tools-here"});
        ScriptedOperator op;
        op.answers = {true};
        std::vector<FirmwareDeviceResult> results;
        const Report report = download(op, {&r}, bin, &results, false, request);
        EXPECT_NE(report.outcome, Outcome::done);
        EXPECT_FALSE(results[0].transfer.tool_started);
        EXPECT_EQ(results[0].transfer.failure, FirmwareFailure::closed);
        const auto texts = op.texts();
        ASSERT_GE(texts.size(), 2u);
        // The second-to-last message names the missing program; the last is the usual
        // not-downloaded text.
        EXPECT_NE(texts[texts.size() - 2].find(std::string("The download program ") + kLuToolFile),
                  std::string::npos)
            << texts[texts.size() - 2];
        EXPECT_EQ(texts.back(), OperatorText(firmware_text::not_downloaded, device_text_args(r)).render());
    }
}

TEST_F(Firmware, CancelMidwayIsNeverASuccess) {
    const fs::path hex = hex_file("fw.hex", random_bytes(20000, 8), 0);
    // 20000 bytes against slow acknowledgements leave time for the cancel at 20% to land
    // mid-transfer.
    DeviceRecord r = record_at("198.18.12.27"); // slow acknowledgements
    const auto before = sim_firmware(r);
    CancellingOperator op;
    op.cancel_at_percent = 20;
    std::vector<FirmwareDeviceResult> results;
    const Report report = download(op, {&r}, hex, &results);
    EXPECT_EQ(report.outcome, Outcome::cancelled);
    EXPECT_EQ(results[0].transfer.failure, FirmwareFailure::cancelled);
    // Some bytes, but not all 20000, were acknowledged, which shows the cancel came midway.
    EXPECT_GT(results[0].transfer.bytes_acked, 0u);
    EXPECT_LT(results[0].transfer.bytes_acked, 20000u);
    // The device was told, and holds nothing new.
    for (int i = 0; i < 20 && sim_firmware(r)["cancelled"] == before["cancelled"]; ++i)
        ::usleep(50000);
    const auto after = sim_firmware(r);
    EXPECT_EQ(after["cancelled"].get<int>(), before["cancelled"].get<int>() + 1);
    EXPECT_EQ(after["completed"], before["completed"]);
    // A cancelled download shows the operator no message at all.
    EXPECT_TRUE(op.texts().empty()) << ::testing::PrintToString(op.texts());
}

TEST_F(Firmware, LoginIsAskedWhenTheDeviceWantsOne) {
    const fs::path hex = hex_file("fw.hex", random_bytes(3000, 9), 0x100);
    // Logged in: the record's credentials are used.
    DeviceRecord known = record_at("198.18.12.20");
    ScriptedOperator op;
    EXPECT_EQ(download(op, {&known}, hex).outcome, Outcome::done) << ::testing::PrintToString(op.texts());
    // Not logged in: the Authorize form, then the transfer goes again.
    DeviceRecord fresh = record_at("198.18.12.20", false);
    ScriptedOperator asked;
    // One answer is queued; after the Authorize form the transfer is sent again.
    asked.login.answers.push_back(LoginAnswer{"admin", "fw-secret", false});
    EXPECT_EQ(download(asked, {&fresh}, hex).outcome, Outcome::done)
        << ::testing::PrintToString(asked.texts());
    ASSERT_EQ(asked.login.prompts.size(), 1u);
    EXPECT_TRUE(asked.login.prompts[0].authorize);
    // The password typed into the form is written back into the record.
    EXPECT_EQ(bounded_text(fresh.password, sizeof fresh.password), "fw-secret");
    // Cancelled form: nothing sent after the hello.
    DeviceRecord cancelled = record_at("198.18.12.20", false);
    ScriptedOperator refused;
    // No login answer is queued, so the form ends cancelled and so does the download.
    EXPECT_EQ(download(refused, {&cancelled}, hex).outcome, Outcome::cancelled);
}

TEST_F(Firmware, WalkOfSeveralDevicesAtOnce) {
    const fs::path hex = hex_file("fw.hex", random_bytes(30000, 10), 0);
    std::vector<DeviceRecord> devices = {record_at("198.18.12.10"), record_at("198.18.12.24"),
                                         record_at("198.18.12.25"), record_at("198.18.12.31")};
    std::vector<DeviceRecord*> selected;
    for (auto& d : devices)
        selected.push_back(&d);
    ScriptedOperator op;
    std::vector<FirmwareDeviceResult> results;
    FirmwareRequest request;
    // report false leaves only the total. jobs 4 lets all four devices run at once, while results
    // stay in selection order.
    request.report = false;
    request.jobs = 4;
    download(op, selected, hex, &results, true, request);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].outcome, Outcome::done);
    EXPECT_EQ(results[1].outcome, Outcome::done);
    EXPECT_EQ(results[2].outcome, Outcome::unreachable);
    EXPECT_EQ(results[3].outcome, Outcome::unreachable); // no firmware port answered the probe
    // Without the report option the only word is the count.
    EXPECT_EQ(op.texts(), std::vector<std::string>{OperatorText(firmware_text::total, {"2"}).render()});
}

TEST_F(Firmware, FileProblemsStopBeforeAnyByteIsSent) {
    DeviceRecord r = record_at("198.18.12.10");
    const auto before = sim_firmware(r);
    std::string text = hex_text(random_bytes(100, 11), 0);
    text[20] = text[20] == '0' ? '1' : '0'; // a checksum that no longer adds up, in the first record
    const fs::path bad = dir_ / "bad.hex";
    std::ofstream(bad) << text;
    ScriptedOperator op;
    EXPECT_EQ(download(op, {&r}, bad).outcome, Outcome::invalid);
    ASSERT_EQ(op.texts().size(), 1u);
    EXPECT_NE(op.texts()[0].find("line 2: checksum error"), std::string::npos) << op.texts()[0];
    // The simulator's connection count is unchanged: the file was rejected before any connection.
    EXPECT_EQ(sim_firmware(r)["connections"], before["connections"]);

    ScriptedOperator named;
    const fs::path txt = dir_ / "fw.hex.txt";
    std::ofstream(txt) << text;
    // The same text under a name ending in .txt draws only the ap_invalid message, not the
    // checksum error.
    EXPECT_EQ(download(named, {&r}, txt).outcome, Outcome::invalid);
    EXPECT_EQ(named.texts(), std::vector<std::string>{firmware_text::ap_invalid});
}

TEST_F(Firmware, AnOlderVersionNeedsTheOperatorsWord) {
    const fs::path old = hex_file("NS-2104_V2.14.hex", random_bytes(100, 12), 0);
    DeviceRecord r = record_at("198.18.12.10"); // runs TerminalSrv V2.14
    ScriptedOperator declined;
    // The declined operator has no answers queued, so the version question ends as skipped.
    EXPECT_EQ(download(declined, {&r}, old).outcome, Outcome::skipped);
    ScriptedOperator agreed;
    agreed.answers = {true};
    EXPECT_EQ(download(agreed, {&r}, old).outcome, Outcome::done);
    ScriptedOperator allowed;
    FirmwareRequest request;
    request.allow_downgrade = true;
    EXPECT_EQ(download(allowed, {&r}, old, nullptr, false, request).outcome, Outcome::done);
    // With allow_downgrade no question is asked, and the only text is the result.
    EXPECT_EQ(allowed.texts().size(), 1u); // only the result
}

} // namespace
} // namespace nw::testing

namespace nw::testing {
namespace {

TEST_F(Firmware, CommandLineReportsEveryDevice) {
    const fs::path hex = hex_file("fw.hex", random_bytes(6000, 13), 0);
    const auto cli = [](std::vector<std::string> args) {
        args.insert(args.begin(), cli_path());
        // Every run appends --wait 2 and the catalog file. No password variable is set here.
        args.insert(args.end(), {"--wait", "2", "--catalog", NODEWEAVE_SOURCE_DIR "/data/Portlyn.ini"});
        return run_process(args);
    };
    const ProcessResult one = cli({"firmware", "--device", "198.18.12.10", "--file", hex.string()});
    EXPECT_EQ(one.exit_code, 0) << one.err;
    EXPECT_NE(one.out.find("The device (NS-2104, IP:198.18.12.10) has been upgraded firmware."),
              std::string::npos)
        << one.out;
    // Not a terminal: progress in plain lines, up to 100%.
    EXPECT_NE(one.err.find("nodeweave: 100% Downloading fw.hex to NS-2104 (198.18.12.10)"), std::string::npos)
        << one.err;

    const ProcessResult two = cli({"firmware", "--device", "198.18.12.10", "--device", "198.18.12.21",
                                   "--file", hex.string(), "--json"});
    // Exit code 1 because the second device refused, although the first was upgraded.
    EXPECT_EQ(two.exit_code, 1) << two.err; // refused
    const auto list = nlohmann::json::parse(two.out, nullptr, false);
    ASSERT_TRUE(list.is_array() && list.size() == 2) << two.out;
    EXPECT_EQ(list[0]["outcome"], "done");
    EXPECT_EQ(list[0]["result"], 8);
    // The JSON bytes count is the 6000-byte image, not the length of the hex text.
    EXPECT_EQ(list[0]["bytes"], 6000);
    EXPECT_EQ(list[1]["ip"], "198.18.12.21");
    EXPECT_EQ(list[1]["outcome"], "refused");
    EXPECT_EQ(list[1]["failure"], "refused");

    // No firmware port at all: not reachable.
    const ProcessResult none = cli({"firmware", "--device", "198.18.12.31", "--file", hex.string()});
    EXPECT_EQ(none.exit_code, 3) << none.err;
}

} // namespace
} // namespace nw::testing
