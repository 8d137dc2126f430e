// Settings files against the simulator (fleet tests/integration/settings-file-fleet.json): an
// export imported back changes nothing on a device of any family, diff names a changed value, an
// import to several devices leaves each its own addresses, the restarting model restarts, and a
// file for another model reaches no device.
#include "testnet_env.h"

#include "commands/settings_file.h"
#include "marker_workstation.h"
#include "scripted_operator.h"
#include "settings_compare.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace nw::testing {
namespace {

namespace fs = std::filesystem;

// Builds a fresh exchange context on each call, with the model catalog read from the source tree's
// Portlyn.ini. cli passes the same file to the command-line tool, so in-process reads and reads by
// the child process share one catalog.
ConfigContext context() {
    ConfigContext c;
    c.catalog = ModelCatalog(NODEWEAVE_SOURCE_DIR "/data/Portlyn.ini");
    return c;
}

// Each test gets its own temporary directory, made in SetUp and removed with its contents in
// TearDown. Exported and edited files go there.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // Outside the test network the test is skipped rather than failed, so a plain unit-test
        // run passes. dir_ then stays empty and TearDown removes nothing.
        if (!in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
        std::string templ = (fs::path(::testing::TempDir()) / "nwx_it_XXXXXX").string();
        // mkdtemp fills in the six X characters in place, so the template is a mutable string, and
        // dir_ is taken from it only once the directory exists.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        // The empty check covers skipped tests and a failed mkdtemp, where no directory was made.
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    // The password travels in the NODEWEAVE_PASSWORD environment variable, not on the command
    // line. run_process hands environ to the child, so the variable is set before the run and
    // cleared after it. The wait and catalog options are appended after the caller's own
    // arguments.
    ProcessResult cli(std::vector<std::string> args, const std::string& password = "") {
        ::setenv("NODEWEAVE_PASSWORD", password.c_str(), 1);
        args.insert(args.begin(), cli_path());
        args.insert(args.end(), {"--wait", "2", "--catalog", NODEWEAVE_SOURCE_DIR "/data/Portlyn.ini"});
        ProcessResult r = run_process(args);
        ::unsetenv("NODEWEAVE_PASSWORD");
        return r;
    }
    // Exports one device through the command line into the test's directory.
    fs::path exported(const std::string& ip) {
        // With --json the tool prints a JSON array of the files it wrote, and one device must give
        // exactly one entry. Any other shape records a failure and returns an empty path, which
        // callers check with ASSERT_FALSE(file.empty()).
        const ProcessResult r = cli({"export", "--device", ip, "--out", dir_.string(), "--json"},
                                    fleet_device(ip).value("password", ""));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // Parsing without exceptions turns output that is not JSON into a discarded value. That
        // value is not an array, so it reaches the failure branch instead of throwing.
        const auto list = nlohmann::json::parse(r.out, nullptr, false);
        if (!list.is_array() || list.size() != 1) {
            ADD_FAILURE() << r.out;
            return {};
        }
        return list[0].value("file", "");
    }
    fs::path dir_;
};

// Everything the device holds that a settings file covers.
DeviceSettingsRead read_all(const std::string& ip) {
    // Reads the device over the network in-process, not through the tool. An outcome other than
    // done is a non-fatal failure, so callers still check settings before dereferencing it.
    DeviceSettingsRead r = read_device_settings(fleet_record(ip), context());
    EXPECT_EQ(r.outcome, Outcome::done) << ip << ": " << r.error;
    return r;
}

TEST_F(SettingsFile, ExportImportedBackChangesNothingInAnyFamily) {
    // The whole round trip runs once per address, and SCOPED_TRACE tags every failure with the
    // device it came from.
    for (const char* ip : {"198.18.11.10", "198.18.11.11", "198.18.11.12", "198.18.11.13"}) {
        SCOPED_TRACE(ip);
        const DeviceSettingsRead before = read_all(ip);
        ASSERT_TRUE(before.settings);
        const fs::path file = exported(ip);
        ASSERT_FALSE(file.empty());
        // The tool must name the file exactly as default_settings_file_name would for the same
        // record.
        EXPECT_EQ(file.filename(), default_settings_file_name(fleet_record(ip)));
        std::string error;
        // The file is read with the type found by the first device read, so a file that only
        // parses under another type fails here.
        const auto read = read_settings_file(file, before.type, context().catalog, &error);
        ASSERT_TRUE(read) << error;

        // Before anything is written, the file must already match the device. Each differing key
        // is reported on its own instead of stopping at the first.
        const SettingsDiff diff = diff_settings(fleet_record(ip), *read, context());
        ASSERT_EQ(diff.outcome, Outcome::done) << diff.error;
        for (const auto& ch : diff.changes)
            ADD_FAILURE() << "[" << ch.section << "] " << ch.key << " differs";

        ScriptedOperator op;
        MarkerWorkstation ws;
        CommandContext c(op, ws);
        c.exchange = context();
        DeviceRecord target = fleet_record(ip);
        // The selection holds the list of targets and the current record, both the same single
        // device here.
        c.selection = {{&target}, &target};
        const Report report = import_settings(c, *read, false);
        EXPECT_EQ(report.outcome, Outcome::done) << ::testing::PrintToString(op.texts());
        // The operator must have seen exactly one text, the success message; any further text
        // breaks the equality.
        EXPECT_EQ(op.texts(), std::vector<std::string>{settings_text::set_ok});

        const DeviceSettingsRead after = read_all(ip);
        ASSERT_TRUE(after.settings);
        EXPECT_EQ(info_differences(before.settings->info, after.settings->info), std::vector<std::string>{});
        // Asserting the port count first keeps the index loop within the ports of the second read.
        ASSERT_EQ(before.settings->ports.size(), after.settings->ports.size());
        for (std::size_t p = 0; p < before.settings->ports.size(); ++p)
            EXPECT_EQ(port_differences(before.settings->ports[p], after.settings->ports[p]), std::vector<std::string>{})
                << "COM" << p + 1;
    }
}

TEST_F(SettingsFile, DiffNamesTheChangedValue) {
    const fs::path file = exported("198.18.11.10");
    ASSERT_FALSE(file.empty());
    IniDocument doc;
    ASSERT_TRUE(ini::load_existing(file, doc));
    // Only the file changes. The device is expected to keep 19200, which the diff reports as the
    // device value.
    ASSERT_TRUE(doc.set("COM1Setting", "Baudrate", "57600"));
    ASSERT_TRUE(ini::save(file, doc));

    const ProcessResult r = cli({"diff", "--device", "198.18.11.10", "--file", file.string(), "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto changes = nlohmann::json::parse(r.out);
    // Exactly one change shows that loading and saving the file through the INI code altered
    // nothing else.
    ASSERT_EQ(changes.size(), 1u) << r.out;
    EXPECT_EQ(changes[0]["section"], "COM1Setting");
    EXPECT_EQ(changes[0]["key"], "Baudrate");
    EXPECT_EQ(changes[0]["device"], "19200");
    EXPECT_EQ(changes[0]["file"], "57600");

    const ProcessResult text = cli({"diff", "--device", "198.18.11.10", "--file", file.string()});
    // Without --json the same change prints as a single line of the form "[section] key: device ->
    // file".
    EXPECT_EQ(text.out, "[COM1Setting] Baudrate: 19200 -> 57600\n");
}

TEST_F(SettingsFile, ImportToSeveralDevicesLeavesEachItsOwnAddresses) {
    const fs::path file = exported("198.18.11.10");
    ASSERT_FALSE(file.empty());
    // The file is meant for the first device: its addresses are that device's own.
    IniDocument doc;
    ASSERT_TRUE(ini::load_existing(file, doc));
    ASSERT_TRUE(doc.set("Information", "IP", "198.18.11.20"));
    ASSERT_TRUE(doc.set("Information", "Netmask", "255.255.255.0"));
    ASSERT_TRUE(doc.set("Information", "Gateway", "198.18.11.1"));
    ASSERT_TRUE(ini::save(file, doc));

    // One run imports to two devices. The file carries the first target's own addresses, so the
    // second target must keep its own address, netmask and gateway while taking every other
    // setting.
    const ProcessResult r =
        cli({"import", "--device", "198.18.11.20", "--device", "198.18.11.21", "--file", file.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(settings_text::set_ok), std::string::npos) << r.out;

    // The exported device is read again so the targets' COM1 baud can be compared with the value
    // the file carries.
    const DeviceSettingsRead source = read_all("198.18.11.10");
    for (const char* ip : {"198.18.11.20", "198.18.11.21"}) {
        SCOPED_TRACE(ip);
        const DeviceSettingsRead now = read_all(ip);
        ASSERT_TRUE(now.settings && source.settings);
        EXPECT_EQ(format_ipv4(now.settings->info.ip), ip);
        EXPECT_EQ(bounded_text(now.settings->info.snmp_name, sizeof now.settings->info.snmp_name), "press-line");
        EXPECT_EQ(now.settings->ports[0].baud, source.settings->ports[0].baud);
        // The check of ports[3] requires every target to have at least four ports.
        EXPECT_EQ(now.settings->ports[3].sn_max_bytes, 512);
    }
    const DeviceSettingsRead second = read_all("198.18.11.21");
    ASSERT_TRUE(second.settings);
    // Only the second target is checked here, because the first one's netmask and gateway were
    // written into the file as its own.
    EXPECT_EQ(format_ipv4(second.settings->info.netmask), "255.255.255.128");
    EXPECT_EQ(format_ipv4(second.settings->info.gateway), "198.18.11.2");
}

TEST_F(SettingsFile, AFileForAnotherModelReachesNoDevice) {
    const fs::path file = exported("198.18.11.10");
    ASSERT_FALSE(file.empty());
    const DeviceSettingsRead before = read_all("198.18.11.40");
    const ProcessResult r = cli({"import", "--device", "198.18.11.40", "--file", file.string()});
    // A refused import must exit nonzero and print the different_model text on standard error.
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find(settings_text::different_model), std::string::npos) << r.err;
    const DeviceSettingsRead after = read_all("198.18.11.40");
    ASSERT_TRUE(before.settings && after.settings);
    // The device must still hold its own baud of 4800 after the refused import.
    EXPECT_EQ(after.settings->ports[0].baud, 4800u);
    EXPECT_EQ(info_differences(before.settings->info, after.settings->info), std::vector<std::string>{});

    // A file that does not parse stops the command before the device is touched.
    const fs::path bad = dir_ / "bad.nwx";
    std::ofstream(bad) << "[Information]\nModel=NS-1101\nIP=1.2.3.4\nNetmask=255.0.0.0\nGateway=1.0.0.1\nPorts=17\n";
    const ProcessResult refused = cli({"import", "--device", "198.18.11.40", "--file", bad.string()});
    // A file that does not parse must end the tool with exit code 2 and an error that names the
    // Ports key.
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.err.find("Ports"), std::string::npos) << refused.err;
}

// Turns the device's echoes false once the ports are written, just before the system settings go.
class EchoesDifferAfterThePorts : public ScriptedOperator {
  public:
    explicit EchoesDifferAfterThePorts(std::string mac) : mac_(std::move(mac)) {}
    // Each report is passed to the base class first, so its text is still recorded. When the
    // step's format is "System settings", the simulator fault for this device's MAC is switched
    // on. answer keeps the simulator's reply so the test can check that the command arrived.
    void progress(int percent, const OperatorText& text) override {
        ScriptedOperator::progress(percent, text);
        if (text.format == "System settings") answer = sim_control("fault " + mac_ + " echo_differs on");
    }
    std::string answer;

  private:
    std::string mac_;
};

TEST_F(SettingsFile, ADeviceThatDoesNotConfirmItsSystemSettingsCountsAsFailed) {
    const std::string ip = "198.18.11.22";
    const DeviceSettingsRead source = read_all("198.18.11.10");
    ASSERT_TRUE(source.settings);
    // The file is built in memory from the first device's settings rather than exported. It gets
    // the target's address and the model name "NS-2104".
    nw::SettingsFile file = *source.settings;
    file.info.ip = *parse_ipv4(ip);
    put_bounded_text(file.info.model, sizeof file.info.model, "NS-2104");

    const std::string mac = fleet_device(ip).value("mac", "");
    EchoesDifferAfterThePorts op(mac);
    MarkerWorkstation ws;
    CommandContext c(op, ws);
    c.exchange = context();
    DeviceRecord target = fleet_record(ip);
    c.selection = {{&target}, &target};
    const Report report = import_settings(c, file, false);
    // The fault is cleared right after the import and before any expectation, so a failing check
    // does not leave the simulator faulty for later tests.
    sim_control("fault " + mac + " echo_differs off");
    EXPECT_FALSE(op.answer.empty());
    // A device that does not confirm its settings is refused, and the operator sees exactly one
    // set_failed text rendered with that device's arguments.
    EXPECT_EQ(report.outcome, Outcome::refused);
    EXPECT_EQ(op.texts(), std::vector<std::string>{
                              OperatorText(settings_text::set_failed, device_text_args(target)).render()});
    // Every port was sent all the same.
    const DeviceSettingsRead now = read_all(ip);
    ASSERT_TRUE(now.settings);
    // The ports were written before the fault began, so the values taken from the source device
    // stay in place.
    EXPECT_EQ(now.settings->ports[0].baud, 19200u);
    EXPECT_EQ(now.settings->ports[3].sn_max_bytes, 512);
}

TEST_F(SettingsFile, TheRestartingModelIsRestartedAfterItsImport) {
    const std::string mac = fleet_device("198.18.11.30").value("mac", "");
    // sim_control returns an empty answer on failure, and atoi of that is 0, so an unreachable
    // control socket reads as zero reboots.
    const int reboots_before = std::atoi(sim_control("count reboot " + mac).c_str());
    const fs::path file = exported("198.18.11.30");
    ASSERT_FALSE(file.empty());
    const ProcessResult r = cli({"import", "--device", "198.18.11.30", "--file", file.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    int reboots = reboots_before;
    // Polls up to 40 times, 50 ms apart, about two seconds in all, because the restart may come
    // after the tool has exited. The loop stops at the first change in the count.
    for (int i = 0; i < 40 && reboots == reboots_before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reboots = std::atoi(sim_control("count reboot " + mac).c_str());
    }
    // Exactly one more reboot is expected, so a second restart also fails the test.
    EXPECT_EQ(reboots, reboots_before + 1);
    // Other models are not restarted.
    const std::string other = fleet_device("198.18.11.10").value("mac", "");
    // This count is compared with 0, not with a baseline, so it holds only if nothing earlier in
    // the simulator's run rebooted that device.
    EXPECT_EQ(std::atoi(sim_control("count reboot " + other).c_str()), 0);
}

TEST_F(SettingsFile, BulkExportWritesOneFileADeviceNumberedWhenTaken) {
    const std::vector<std::string> ips = {"198.18.11.10", "198.18.11.12", "198.18.11.20"};
    // Three devices are exported with two jobs in parallel, yet the JSON list must keep the order
    // of the --device options.
    std::vector<std::string> args = {"export", "--out", dir_.string(), "--jobs", "2", "--json"};
    for (const auto& ip : ips)
        args.insert(args.end(), {"--device", ip});
    // Two rounds write into the same directory. The second round finds every default name taken
    // and must insert "_1" before a four-character extension, so a name like NS-2104.nwx becomes
    // NS-2104_1.nwx.
    for (int round = 0; round < 2; ++round) {
        const ProcessResult r = cli(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto list = nlohmann::json::parse(r.out);
        ASSERT_EQ(list.size(), ips.size());
        for (std::size_t i = 0; i < ips.size(); ++i) {
            EXPECT_EQ(list[i]["ip"], ips[i]);
            std::string name = default_settings_file_name(fleet_record(ips[i]));
            if (round == 1) name.insert(name.size() - 4, "_1");
            EXPECT_EQ(fs::path(list[i]["file"].get<std::string>()).filename(), name);
        }
    }
}

// The desktop program's export: the dialog for the first device shows what was read from it; with
// "Save all" and automatic names the others are saved without a dialog under numbered model names,
// a device that is not logged in and a second row of the first device are left out.
TEST_F(SettingsFile, ExportWithTheDialogNamesTheFurtherFilesItself) {
    ScriptedOperator op;
    MarkerWorkstation ws;
    CommandContext c(op, ws);
    c.forms = op.forms;
    c.exchange = context();
    DeviceRecord first = fleet_record("198.18.11.20");
    DeviceRecord second = fleet_record("198.18.11.21");
    DeviceRecord logged_out = fleet_record("198.18.11.22");
    // The record is marked logged out by hand rather than through fleet_record's second argument.
    logged_out.logged_in = 0;
    // A copy of the first record stands in for a second row of the same device, which the export
    // must leave out.
    DeviceRecord first_again = first;
    c.selection = {{&first, &logged_out, &second, &first_again}, &first};
    fs::create_directories(dir_ / "out");
    { std::ofstream(dir_ / "out" / "NS-2104.nwx") << "taken"; }
    // Only one answer is queued, and the test also asserts that exactly one prompt was shown.
    op.export_form.answers = {ExportAnswer{dir_ / "out" / "first.nwx", {true, false, true}, std::nullopt}};
    // The answer carries what the dialog showed: the settings the command read.
    op.export_form.answers.front().settings = read_all("198.18.11.20").settings;

    const Report report = export_settings_with_dialog(c);
    ASSERT_EQ(op.export_form.prompts.size(), 1u);
    const ExportPrompt& shown = op.export_form.prompts[0];
    ASSERT_TRUE(shown.settings) << shown.read_error;
    EXPECT_EQ(shown.settings->ports.size(), 4u);
    // The prompt counts all four rows, the logged-out row and the repeated row included.
    EXPECT_EQ(shown.remaining, 4);
    EXPECT_EQ(shown.path.filename(), default_settings_file_name(first));
    EXPECT_EQ(op.texts(), std::vector<std::string>{settings_text::save_ok});
    EXPECT_EQ(report.outcome, Outcome::done);
    EXPECT_TRUE(fs::exists(dir_ / "out" / "first.nwx"));
    // The plain model name was taken: the second device is saved under the first free number.
    std::string error;
    // The file is read back as type "Normal". It must hold the second device's address, and the
    // absence of a _2 file shows the repeated row was not saved again.
    const auto saved = read_settings_file(dir_ / "out" / "NS-2104_1.nwx", "Normal", context().catalog, &error);
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(format_ipv4(saved->info.ip), "198.18.11.21");
    EXPECT_FALSE(fs::exists(dir_ / "out" / "NS-2104_2.nwx"));
}

// The desktop program's import: the file goes to the first device and, with "Apply for all", to
// the other logged-in devices of its model, each keeping its own address; other models are left
// out without a word.
TEST_F(SettingsFile, ImportWithTheDialogWalksTheSameModel) {
    const fs::path file = exported("198.18.11.20");
    ASSERT_FALSE(file.empty());
    std::string error;
    auto read = read_settings_file(file, "Normal", context().catalog, &error);
    ASSERT_TRUE(read) << error;
    // The baud is changed in memory only, so the value on the devices can only have come from the
    // dialog's answer, not from the file on disk.
    read->ports[1].baud = 38400;

    ScriptedOperator op;
    MarkerWorkstation ws;
    CommandContext c(op, ws);
    c.forms = op.forms;
    c.exchange = context();
    DeviceRecord first = fleet_record("198.18.11.20");
    DeviceRecord other_model = fleet_record("198.18.11.11");
    DeviceRecord second = fleet_record("198.18.11.21");
    c.selection = {{&first, &other_model, &second}, &first};
    op.import_form.answers = {ImportAnswer{read, file, {true, false}}};

    const Report report = import_settings_with_dialog(c);
    ASSERT_EQ(op.import_form.prompts.size(), 1u);
    // The prompt counts all three rows, the device of another model included.
    EXPECT_EQ(op.import_form.prompts[0].remaining, 3);
    EXPECT_EQ(op.texts(), std::vector<std::string>{settings_text::set_ok});
    EXPECT_EQ(report.outcome, Outcome::done);
    ASSERT_NE(report.find(&other_model), nullptr);
    // The device of another model appears in the report as skipped, with no text to the operator.
    EXPECT_EQ(report.find(&other_model)->outcome, Outcome::skipped);
    for (const char* ip : {"198.18.11.20", "198.18.11.21"}) {
        const DeviceSettingsRead now = read_all(ip);
        ASSERT_TRUE(now.settings);
        EXPECT_EQ(now.settings->ports[1].baud, 38400u) << ip;
        EXPECT_EQ(format_ipv4(now.settings->info.ip), ip);
    }

    // No file could be read: the dialog closes and the import fails with its message.
    ScriptedOperator none;
    CommandContext c2(none, ws);
    c2.forms = none.forms;
    c2.exchange = context();
    c2.selection = {{&first}, &first};
    // An answer without settings stands for a file that could not be read. The import must not be
    // done, and the operator sees one set_failed text for the first device.
    none.import_form.answers = {ImportAnswer{std::nullopt, dir_ / "missing.nwx", {}}};
    EXPECT_NE(import_settings_with_dialog(c2).outcome, Outcome::done);
    EXPECT_EQ(none.texts(), std::vector<std::string>{OperatorText(settings_text::set_failed, device_text_args(first)).render()});
}

} // namespace
} // namespace nw::testing
