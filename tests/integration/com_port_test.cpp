// The SNMP and COM port commands against the simulator (fleet tests/integration/com-port-fleet.json),
// driven by the scripted operator: what the devices hold afterwards, what the operator was told,
// and which devices were restarted.
#include "testnet_env.h"

#include "commands/port_sheet.h"
#include "commands/settings_file.h"
#include "commands/snmp.h"
#include "common/fixed_text.h"
#include "discovery/management_packet.h"
#include "marker_workstation.h"
#include "scripted_operator.h"
#include "settings_compare.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace nw::testing {
namespace {

// Every exchange in these tests starts from this context, with the model catalog loaded from
// data/Portlyn.ini in the source tree. That is the same file the command-line tests pass with
// --catalog, so both sides resolve models alike. The timings stay at their defaults.
ConfigContext exchange_context() {
    ConfigContext c;
    c.catalog = ModelCatalog(NODEWEAVE_SOURCE_DIR "/data/Portlyn.ini");
    return c;
}

// Reads the texts again from the simulator, through a fresh fleet record rather than any record a
// test has changed. The name is cut to its field size. A failed read gives "(unread)", so a name
// check fails with a visible value rather than an empty one.
std::string snmp_name_of(const std::string& ip) {
    const auto info = get_snmp_texts(fleet_record(ip), exchange_context());
    return info ? bounded_text(info->snmp_name, sizeof info->snmp_name) : "(unread)";
}

// Each test is skipped unless the private test network is up, because every exchange goes to the
// simulator over real sockets.
class SnmpCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (!in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
    }
    // selected is the list the command walks, in that order. first is the focused device, whose
    // texts fill the prompt. The forms come from the scripted operator, so the command's dialogs
    // take the queued answers.
    Report run(std::vector<DeviceRecord*> selected, DeviceRecord* first) {
        CommandContext c(op_, workstation_);
        c.forms = op_.forms;
        c.exchange = exchange_context();
        c.selection = {std::move(selected), first};
        return snmp_settings(c);
    }
    ScriptedOperator op_;
    MarkerWorkstation workstation_;
};

// The first scripted answer carries a 17-character name, so the command shows name_too_long and
// takes the second answer, 16 characters, which it accepts. Both answers are used while only one
// prompt is recorded. The name read back afterwards must be exactly the 16 characters, and the
// workstation's depth must be back at 0 once the command returns.
TEST_F(SnmpCommand, SixteenCharactersPassSeventeenAreNamed) {
    DeviceRecord d = fleet_record("198.18.12.10");
    // Answer fields are name, location, contact and a final flag. The flag is false here and true
    // in the all-selected test, where every selected device is written.
    op_.snmp.answers.push_back({std::string(17, 'n'), "hall 2", "ops", false});
    op_.snmp.answers.push_back({std::string(16, 'n'), "hall 2", "ops", false});
    const Report report = run({&d}, &d);
    EXPECT_EQ(report.outcome, Outcome::done);
    ASSERT_EQ(op_.snmp.prompts.size(), 1u);
    EXPECT_TRUE(op_.snmp.prompts[0].readable);
    EXPECT_EQ(op_.snmp.prompts[0].initial.name, "press-line");
    EXPECT_EQ(op_.snmp.prompts[0].initial.location, "hall 1");
    EXPECT_EQ(op_.texts(), (std::vector<std::string>{snmp_text::name_too_long, snmp_text::set_ok}));
    EXPECT_EQ(snmp_name_of("198.18.12.10"), std::string(16, 'n'));
    EXPECT_EQ(workstation_.depth, 0);
}

// The device at .12 is marked as not logged in. With the apply-to-all flag set, the other two
// devices get the texts, .12 keeps its name, and no message names it. The report lists only the
// written devices, in selection order and not focus order.
TEST_F(SnmpCommand, AllSelectedWritesEveryLoggedInDeviceAndSkipsTheOthersSilently) {
    DeviceRecord a = fleet_record("198.18.12.10");
    DeviceRecord b = fleet_record("198.18.12.11");
    DeviceRecord out = fleet_record("198.18.12.12");
    out.logged_in = 0;
    op_.snmp.answers.push_back({"fleet", "hall 3", "night shift", true});
    // Selection order is a, out, b, with b focused. The prompt still counts all three selected
    // devices, including the one that is skipped.
    const Report report = run({&a, &out, &b}, &b);
    EXPECT_EQ(report.outcome, Outcome::done);
    EXPECT_EQ(op_.snmp.prompts.at(0).selected_count, 3);
    EXPECT_EQ(op_.snmp.prompts.at(0).initial.name, "second"); // read from the focused device
    EXPECT_EQ(op_.texts(), std::vector<std::string>{snmp_text::set_ok});
    EXPECT_EQ(snmp_name_of("198.18.12.10"), "fleet");
    EXPECT_EQ(snmp_name_of("198.18.12.11"), "fleet");
    EXPECT_EQ(snmp_name_of("198.18.12.12"), "untouched");
    ASSERT_EQ(report.devices.size(), 2u);
    EXPECT_EQ(report.devices[0].record, &a); // list order
    EXPECT_EQ(report.devices[1].record, &b);
}

// The device at .13 echoes values other than those it was sent. The command counts that as refused
// and names the device's model and address in its message.
TEST_F(SnmpCommand, AShortenedEchoIsAFailure) {
    DeviceRecord d = fleet_record("198.18.12.13");
    op_.snmp.answers.push_back({"short", "here", "me", false});
    const Report report = run({&d}, &d);
    EXPECT_EQ(report.outcome, Outcome::refused);
    EXPECT_EQ(op_.texts(), std::vector<std::string>{
                               "Can not successfully set SNMP properties to the device(NS-1101, 198.18.12.13)!"});
}

// No answer is queued, so the prompt ends without one. The outcome is cancelled, no message is
// shown and the stored name stays "untouched".
TEST_F(SnmpCommand, CancelWritesNothing) {
    DeviceRecord d = fleet_record("198.18.12.12");
    const Report report = run({&d}, &d);
    EXPECT_EQ(report.outcome, Outcome::cancelled);
    EXPECT_TRUE(op_.texts().empty());
    EXPECT_EQ(snmp_name_of("198.18.12.12"), "untouched");
}

// Records the requests a command hands to the workstation (the restarts) instead of sending them.
class RestartRecorder : public MarkerWorkstation {
public:
    std::vector<std::string> restarted; // dotted addresses of OP_REBOOT requests, in order
    // Reporting an endpoint lets the command go on to send its restart requests instead of
    // stopping before them.
    bool has_endpoint() override { return true; }
    // Every packet is reported as sent and none leaves the process. Only OP_REBOOT packets are
    // recorded, with the target address rebuilt from the four bytes starting at pkt::target_ip.
    bool send(const ManagementPacket& p) override {
        if (p.op() == OP_REBOOT) restarted.push_back(format_ipv4(make_ipv4(p.bytes[pkt::target_ip], p.bytes[pkt::target_ip + 1],
                                                                       p.bytes[pkt::target_ip + 2], p.bytes[pkt::target_ip + 3])));
        return true;
    }
};

// Reads one port from the simulator with the shared context. A failed read is reported without
// stopping the test, and default-constructed settings are returned so the later comparisons still
// run.
PortSettings port_of(const std::string& ip, int port) {
    const auto s = get_port_settings(fleet_record(ip), port, exchange_context());
    EXPECT_TRUE(s) << ip << " COM" << port;
    return s.value_or(PortSettings{});
}

class ComPortCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (!in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
    }
    // exchange defaults to exchange_context() and can be replaced, as the test with shortened
    // timings does. The hooks record every port write as "address COMn", plus the values handed on
    // for the virtual COM list. The snapshot and drop calls go into the same list, so the order of
    // snapshot, writes and drop can be checked. after_port_set returns the row after the one it
    // was given.
    Report run(std::vector<DeviceRecord*> selected, DeviceRecord* first, ConfigContext exchange = exchange_context()) {
        CommandContext c(op_, workstation_);
        c.forms = op_.forms;
        c.exchange = std::move(exchange);
        c.selection = {std::move(selected), first};
        c.port_hooks.after_port_set = [this](Ipv4 ip, int port, std::uint16_t tcp_port, int role, bool vcom, int row) {
            written_.push_back(format_ipv4(ip) + " COM" + std::to_string(port));
            follow_ups_.push_back({tcp_port, role, vcom});
            return row + 1;
        };
        c.port_hooks.snapshot_redirector = [this] { written_.push_back("snapshot"); };
        c.port_hooks.drop_snapshot = [this] { written_.push_back("drop"); };
        return configure_com_ports(c);
    }
    ScriptedOperator op_;
    RestartRecorder workstation_;
    std::vector<std::string> written_;
    std::vector<PortFollowUp> follow_ups_;
};

// The script shows only page 0 and then presses OK. All four ports are still written, in port
// order between snapshot and drop. Ports 2 to 4 must read back exactly as they were before the
// command, and COM1 must carry the new baud 57600 and data_bits 9 as set.
TEST_F(ComPortCommand, OkWithoutOpeningThePagesWritesThemBackUnchanged) {
    const std::string ip = "198.18.12.20";
    std::vector<PortSettings> before;
    for (int p = 1; p <= 4; ++p) before.push_back(port_of(ip, p));
    DeviceRecord d = fleet_record(ip);
    op_.com_port.scripts.push_back([](PortSheet& sheet) -> std::optional<PortSheetAnswer> {
        EXPECT_EQ(sheet.page_count(), 4);
        EXPECT_FALSE(sheet.apply_to_same_model_enabled());
        sheet.show_page(0);
        sheet.page(0).controls->serial.baud = 57600;
        sheet.page(0).controls->serial.data_bits = 9; // "5 bits"
        return PortSheetAnswer{false};
    });
    const Report report = run({&d}, &d);
    EXPECT_EQ(report.outcome, Outcome::done);
    // The sheet's title names the model and address of the device being edited.
    EXPECT_EQ(op_.com_port.titles, std::vector<std::string>{"COM Ports Setting (NS-2104, 198.18.12.20)"});
    EXPECT_EQ(op_.texts(), std::vector<std::string>{port_text::set_ok});
    EXPECT_EQ(written_, (std::vector<std::string>{"snapshot", ip + " COM1", ip + " COM2", ip + " COM3", ip + " COM4",
                                                  "drop"}));
    // What the virtual COM list is told: server with its local port, client with virtual COM on, UDP.
    ASSERT_EQ(follow_ups_.size(), 4u);
    EXPECT_EQ(follow_ups_[0].role, 1);
    EXPECT_EQ(follow_ups_[0].tcp_port, 4001);
    EXPECT_EQ(follow_ups_[1].role, 0);
    EXPECT_EQ(follow_ups_[1].tcp_port, 5001);
    EXPECT_TRUE(follow_ups_[1].virtual_com);
    EXPECT_EQ(follow_ups_[2].role, 2);
    // A single device is restarted once after its ports are written.
    EXPECT_EQ(workstation_.restarted, std::vector<std::string>{ip});

    const PortSettings com1 = port_of(ip, 1);
    EXPECT_EQ(com1.baud, 57600u);
    EXPECT_EQ(com1.data_bits, 9);
    // before holds ports 1 to 4 at indices 0 to 3, so port p is compared with before[p - 1].
    for (int p = 2; p <= 4; ++p)
        EXPECT_EQ(port_differences(before[static_cast<std::size_t>(p - 1)], port_of(ip, p)), std::vector<std::string>{})
            << "COM" << p;
    EXPECT_EQ(workstation_.depth, 0);
}

// The sheet is opened on the focused device .21 with apply-to-same-model enabled. The logged-out
// .23 and the device of another model, .24, are both left as they were. On .21 only the shown COM1
// is written. The second device of the same model, .22, gets COM1 and also COM2 to COM4 as read
// from .21.
TEST_F(ComPortCommand, SameModelWalkWritesTheLoggedInDevicesOfThatModelOnly) {
    DeviceRecord first = fleet_record("198.18.12.21");
    DeviceRecord second = fleet_record("198.18.12.22");
    DeviceRecord out = fleet_record("198.18.12.23");
    out.logged_in = 0;
    DeviceRecord other = fleet_record("198.18.12.24");
    const PortSettings first_com2 = port_of("198.18.12.21", 2);
    const PortSettings out_com1 = port_of("198.18.12.23", 1);
    const PortSettings other_com1 = port_of("198.18.12.24", 1);
    op_.com_port.scripts.push_back([](PortSheet& sheet) -> std::optional<PortSheetAnswer> {
        EXPECT_TRUE(sheet.apply_to_same_model_enabled());
        sheet.show_page(0);
        sheet.page(0).controls->serial.baud = 38400;
        return PortSheetAnswer{true};
    });
    // The selection lists out and other ahead of first, so focus and not list position picks the
    // model that is walked.
    const Report report = run({&out, &first, &other, &second}, &first);
    EXPECT_EQ(report.outcome, Outcome::done) << ::testing::PrintToString(op_.texts());
    // COM1 (shown) to both; COM2..COM4 read from the first device go to the second only.
    EXPECT_EQ(written_, (std::vector<std::string>{"snapshot", "198.18.12.21 COM1", "198.18.12.22 COM1",
                                                  "198.18.12.22 COM2", "198.18.12.22 COM3", "198.18.12.22 COM4",
                                                  "drop"}));
    EXPECT_EQ(workstation_.restarted, (std::vector<std::string>{"198.18.12.21", "198.18.12.22"}));
    EXPECT_EQ(port_of("198.18.12.21", 1).baud, 38400u);
    EXPECT_EQ(port_of("198.18.12.22", 1).baud, 38400u);
    const PortSettings second_com2 = port_of("198.18.12.22", 2);
    // COM2 of .22 takes baud 2400, link mode 2 and link port 6002 from .21's COM2, while .21's own
    // COM2 stays unchanged.
    EXPECT_EQ(second_com2.baud, 2400u);
    EXPECT_EQ(second_com2.link_mode, 2);
    EXPECT_EQ(second_com2.link_port, 6002);
    EXPECT_EQ(port_differences(first_com2, port_of("198.18.12.21", 2)), std::vector<std::string>{});
    EXPECT_EQ(port_differences(out_com1, port_of("198.18.12.23", 1)), std::vector<std::string>{});
    EXPECT_EQ(port_differences(other_com1, port_of("198.18.12.24", 1)), std::vector<std::string>{});
}

// The record's port status is overwritten so that the command raises its connection warning before
// writing. The queued operator answer, false, declines the warning. The outcome is cancelled,
// settings_text::connection_up is the only text shown, and no snapshot, write or restart is
// recorded.
TEST_F(ComPortCommand, ConnectionWarningAnsweredNoWritesNothing) {
    DeviceRecord d = fleet_record("198.18.12.20");
    put_bounded_text(d.port_status, sizeof d.port_status, "SSBU");
    const PortSettings before = port_of("198.18.12.20", 1);
    op_.com_port.scripts.push_back([](PortSheet& sheet) -> std::optional<PortSheetAnswer> {
        sheet.show_page(0);
        sheet.page(0).controls->serial.baud = 1200;
        return PortSheetAnswer{false};
    });
    op_.answers.push_back(false);
    const Report report = run({&d}, &d);
    EXPECT_EQ(report.outcome, Outcome::cancelled);
    EXPECT_EQ(op_.texts(), std::vector<std::string>{settings_text::connection_up});
    EXPECT_TRUE(written_.empty());
    EXPECT_TRUE(workstation_.restarted.empty());
    EXPECT_EQ(port_differences(before, port_of("198.18.12.20", 1)), std::vector<std::string>{});
}

// The script shows page 0 and presses OK without changing anything. The echo still differs from
// what was sent, so the set is refused. The message names COM1, and no restart is sent after the
// failure.
TEST_F(ComPortCommand, AFailedPortIsToldAndNothingRestarts) {
    // The device stores what it is sent and echoes other values.
    DeviceRecord d = fleet_record("198.18.12.13");
    op_.com_port.scripts.push_back([](PortSheet& sheet) -> std::optional<PortSheetAnswer> {
        sheet.show_page(0);
        return PortSheetAnswer{false};
    });
    const Report report = run({&d}, &d);
    EXPECT_EQ(report.outcome, Outcome::refused);
    EXPECT_EQ(op_.texts(), std::vector<std::string>{
                               "Can not successfully set COM properties to COM1 of the device(NS-1101, 198.18.12.13)!"});
    EXPECT_TRUE(workstation_.restarted.empty());
}

// The device stops answering after COM1 has been read and before COM2 is ever read. The expected
// texts name both COM1 and COM2, no restart is recorded, and COM2 must read back exactly as
// before. A page that was never read must therefore not be written from empty settings.
TEST_F(ComPortCommand, APageThatCannotBeReadIsNeverWrittenWithZeros) {
    const std::string ip = "198.18.12.25", mac = "02:4E:57:12:00:25";
    const PortSettings com2 = port_of(ip, 2);
    DeviceRecord d = fleet_record(ip);
    ConfigContext quick = exchange_context();
    // Shortened waits, at most 2 attempts within 1500 ms, make the reads against the silent device
    // fail quickly.
    quick.timings.reply_wait_ms = 300;
    quick.timings.read_attempts = 2;
    quick.timings.read_total_ms = 1500;
    op_.com_port.scripts.push_back([&](PortSheet& sheet) -> std::optional<PortSheetAnswer> {
        sheet.show_page(0);
        // The device stops answering before OK: COM2 has never been read.
        EXPECT_EQ(sim_control("fault " + mac + " no_answer on"), "ok");
        return PortSheetAnswer{false};
    });
    const Report report = run({&d}, &d, quick);
    // The fault is switched off before any check, so that port_of can read the device and later
    // tests find it answering.
    EXPECT_EQ(sim_control("fault " + mac + " no_answer off"), "ok");
    // Only "not done" is required here, not a particular outcome.
    EXPECT_NE(report.outcome, Outcome::done);
    EXPECT_EQ(op_.texts(),
              (std::vector<std::string>{
                  "Can not successfully set COM properties to COM1 of the device(NS-2102, 198.18.12.25)!",
                  "Can not successfully set COM properties to COM2 of the device(NS-2102, 198.18.12.25)!"}));
    EXPECT_TRUE(workstation_.restarted.empty());
    EXPECT_EQ(port_differences(com2, port_of(ip, 2)), std::vector<std::string>{});
}

// The sheet is OK'd without any page being shown. The command shows "un match 2, 1" and "port bind
// same 4002" ahead of set_ok, and still ends done. The two link ports read back as 4001 and 4002.
TEST_F(ComPortCommand, TwoPortModelChecksItsLanPortsAndLocalPorts) {
    const std::string ip = "198.18.12.26";
    DeviceRecord d = fleet_record(ip);
    op_.com_port.scripts.push_back([](PortSheet&) -> std::optional<PortSheetAnswer> { return PortSheetAnswer{false}; });
    const Report report = run({&d}, &d);
    EXPECT_EQ(report.outcome, Outcome::done);
    EXPECT_EQ(op_.texts(), (std::vector<std::string>{"un match 2, 1", "port bind same 4002", port_text::set_ok}));
    EXPECT_EQ(port_of(ip, 1).link_port, 4001);
    EXPECT_EQ(port_of(ip, 2).link_port, 4002);
}

// The Lu sheet's page 0 shows the server with local port "4001" as text, connection limit 1, group
// 0's timer "20" and group 1 disabled. Its copies[1] and copies[2] hold the device's stored data
// for link modes 2 and 3. After the local port is set to "4100" with virtual COM on, apply_to_all
// for the link part must return false.
TEST_F(ComPortCommand, LuSheetAppliesItsServerToTheOtherPort) {
    const std::string ip = "198.18.12.27";
    DeviceRecord d = fleet_record(ip);
    op_.com_port.scripts.push_back([](PortSheet& sheet) -> std::optional<PortSheetAnswer> {
        sheet.show_page(0);
        PageControls& c = *sheet.page(0).controls;
        EXPECT_EQ(c.link.mode, 1);
        EXPECT_TRUE(c.link.server);
        EXPECT_EQ(c.link.server->local_port, "4001");
        EXPECT_EQ(c.link.server->connection_limit, 1);
        EXPECT_EQ(c.serial.groups[0].timer, "20");
        EXPECT_FALSE(c.serial.groups[1].enable);
        // The data the device keeps for the other modes came with the read.
        EXPECT_EQ(sheet.page(0).copies[1].link_mode, 2);
        EXPECT_EQ(sheet.page(0).copies[2].link_mode, 3);
        c.link.server->local_port = "4100";
        c.link.server->virtual_com = true;
        EXPECT_FALSE(sheet.apply_to_all(0, SheetPart::link));
        return PortSheetAnswer{false};
    });
    const Report report = run({&d}, &d);
    EXPECT_EQ(report.outcome, Outcome::done) << ::testing::PrintToString(op_.texts());
    const PortSettings com1 = port_of(ip, 1), com2 = port_of(ip, 2);
    // COM2 gets 4101, one above COM1's 4100, together with virtual COM.
    EXPECT_EQ(ext_local_port(com1), 4100);
    EXPECT_EQ(ext_local_port(com2), 4101);
    EXPECT_EQ(ext_u32(com2, 7), 2u); // the connection limit went along
    EXPECT_EQ(com2.virtual_com, 1);
    // Group 0's timer text "20" arrives on COM1 as sn_delim_kind 1 with sn_delim_value 20. The
    // disabled group 1 arrives as ns_delim_kind 4.
    EXPECT_EQ(com1.sn_delim_kind, 1);
    EXPECT_EQ(com1.sn_delim_value, 20);
    EXPECT_EQ(com1.ns_delim_kind, 4);
}

// Page 1 is COM2 of this device, whose controls show ethernet "2" and link mode 3. The option
// dialog works on the UDP copy in copies[2]. show_udp fills the controls from that copy, and
// take_udp writes the edited destination port back into it, returning false here. option_accepted
// then records the acceptance for page 1, mode 3. After OK, COM2 holds link port 5100, UDP local
// port 4002, lan_port 2 and alias "north".
TEST_F(ComPortCommand, ZemaPageTakesItsOptionDialogsCopy) {
    const std::string ip = "198.18.12.28";
    DeviceRecord d = fleet_record(ip);
    op_.com_port.scripts.push_back([](PortSheet& sheet) -> std::optional<PortSheetAnswer> {
        sheet.show_page(1);
        PageControls& c = *sheet.page(1).controls;
        EXPECT_EQ(c.serial.ethernet, "2");
        EXPECT_EQ(c.link.mode, 3);
        // "O&ption..." on the UDP copy.
        PortSettings& udp = sheet.page(1).copies[2];
        UdpControls u = show_udp(udp);
        EXPECT_EQ(u.local_port, "4002");
        u.destination_port = "5100";
        EXPECT_FALSE(take_udp(u, udp));
        sheet.option_accepted(1, 3, false);
        c.serial.alias = "north";
        return PortSheetAnswer{false};
    });
    const Report report = run({&d}, &d);
    EXPECT_EQ(report.outcome, Outcome::done) << ::testing::PrintToString(op_.texts());
    const PortSettings com2 = port_of(ip, 2);
    EXPECT_EQ(com2.link_port, 5100);
    EXPECT_EQ(com2.udp_local_port, 4002);
    EXPECT_EQ(com2.lan_port, 2);
    EXPECT_EQ(bounded_text(com2.alias, sizeof com2.alias), "north");
}

// The same commands on the command line.
class ComPortCli : public ::testing::Test {
protected:
    // Each test gets its own settings file in the test temp directory, named after the test.
    // TearDown removes it again.
    void SetUp() override {
        if (!in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
        path_ = std::filesystem::path(::testing::TempDir()) /
                ("nw-port-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".json");
    }
    void TearDown() override { std::filesystem::remove(path_); }
    // NODEWEAVE_PASSWORD is set even when the password is empty, and unset afterwards so it does
    // not carry over into a later run. The program path goes first, then the test's arguments,
    // then --wait 2 and the same catalog file exchange_context() uses.
    ProcessResult cli(std::vector<std::string> args, const std::string& password = "") {
        ::setenv("NODEWEAVE_PASSWORD", password.c_str(), 1);
        args.insert(args.begin(), cli_path());
        args.insert(args.end(), {"--wait", "2", "--catalog", NODEWEAVE_SOURCE_DIR "/data/Portlyn.ini"});
        ProcessResult r = run_process(args);
        ::unsetenv("NODEWEAVE_PASSWORD");
        return r;
    }
    // Each call overwrites the same file. A test that writes it twice does so only after the run
    // that read the first contents has finished.
    std::string file(const std::string& text) {
        std::ofstream(path_) << text;
        return path_.string();
    }
    // Parsing without exceptions means unreadable output gives a discarded JSON value, which fails
    // the comparisons that follow instead of throwing. A non-zero exit is reported without
    // stopping the test.
    nlohmann::json json_of(const ProcessResult& r) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return nlohmann::json::parse(r.out, nullptr, false);
    }
    std::filesystem::path path_;
};

TEST_F(ComPortCli, AllPortsAsAnArrayWithTheLinkInReadableForm) {
    const auto ports = json_of(cli({"port", "get", "--device", "198.18.12.20", "--all-ports", "--json"}));
    ASSERT_TRUE(ports.is_array());
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[0]["port"], 1);
    EXPECT_EQ(ports[0]["link"], nlohmann::json::parse(R"({"mode": "tcp_server", "local_port": 4001, "filter": null,
                                                           "virtual_com": false})"));
    EXPECT_EQ(ports[1]["link"], nlohmann::json::parse(R"({"mode": "tcp_client", "destination": "198.18.0.1",
                                                           "port": 5001, "virtual_com": true})"));
    EXPECT_EQ(ports[2]["link"]["local_port"], 4003);
    EXPECT_EQ(ports[3]["new_delimiter"], 1);

    // The Lu device needs its login password. Its server link adds a connection_limit key that the
    // NS-2104 link above does not have.
    const auto lu = json_of(cli({"port", "get", "--device", "198.18.12.27", "--port", "1", "--json"}, "dock-5620"));
    EXPECT_EQ(lu["link"], nlohmann::json::parse(R"({"mode": "tcp_server", "local_port": 4001, "filter": null,
                                                     "connection_limit": 2, "virtual_com": false})"));
}

// The devices are walked by the model of the first one, .21, an NS-2104. The NS-2102 at .24 is
// skipped with a message on standard error, and that one skipped device makes the exit code 1. The
// other two get baud 1200 and local port 4444, and --restart restarts them.
TEST_F(ComPortCli, SetWalksTheDevicesOfTheFirstOnesModel) {
    const std::string f = file(R"({"baud": 1200, "link": {"local_port": 4444}})");
    const auto r = cli({"port", "set", "--device", "198.18.12.21", "--device", "198.18.12.24", "--device",
                        "198.18.12.23", "--port", "1", "--from", f, "--restart"});
    EXPECT_EQ(r.exit_code, 1) << r.err; // one device was left out
    EXPECT_NE(r.err.find("NS-2102 198.18.12.24 skipped: not a NS-2104"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Port 1 of NS-2104 198.18.12.23 set."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Restart sent to NS-2104 198.18.12.21."), std::string::npos) << r.out;
    // The restarted devices are away for a second (the fleet's reboot_seconds).
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (const char* ip : {"198.18.12.21", "198.18.12.23"}) {
        const PortSettings s = port_of(ip, 1);
        EXPECT_EQ(s.baud, 1200u) << ip;
        EXPECT_EQ(s.link_port, 4444) << ip;
    }
    // The skipped device keeps its own link port.
    EXPECT_EQ(port_of("198.18.12.24", 1).link_port, 4301);
}

TEST_F(ComPortCli, AllPortsFromAnArrayAndTheLuLinkSection) {
    // The array sets ports by their "port" key, so listing port 2 before port 1 still sets each
    // one.
    const auto r = cli({"port", "set", "--device", "198.18.12.25", "--all-ports", "--from",
                        file(R"([{"port": 2, "baud": 4800}, {"port": 1, "baud": 2400}])")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(port_of("198.18.12.25", 1).baud, 2400u);
    EXPECT_EQ(port_of("198.18.12.25", 2).baud, 4800u);

    const auto lu = cli({"port", "set", "--device", "198.18.12.27", "--port", "2", "--from",
                         file(R"({"link": {"local_port": 4200, "connection_limit": 3, "filter": "198.18.0.9"}})")},
                        "dock-5620");
    EXPECT_EQ(lu.exit_code, 0) << lu.err;
    const PortSettings s = port_of("198.18.12.27", 2);
    // The Lu link section lands in the extended data: local port 4200, the word at 7 holding
    // connection limit 3, ext[2] set to 1 and the filter address stored from offset 3.
    EXPECT_EQ(ext_local_port(s), 4200);
    EXPECT_EQ(ext_u32(s, 7), 3u);
    EXPECT_EQ(s.ext[2], 1);
    EXPECT_EQ(ext_ip(s, 3), make_ipv4(198, 18, 0, 9));
    // A key the port's layout does not have is named, and nothing is written.
    const auto wrong = cli({"port", "set", "--device", "198.18.12.27", "--port", "2", "--from",
                            file(R"({"baud": 300, "link": {"groups": [{"port": 1}]}})")},
                           "dock-5620");
    // The unknown key is a usage error, exit 2. The valid "baud" beside it is not written either,
    // since the baud must not read back as 300.
    EXPECT_EQ(wrong.exit_code, 2);
    EXPECT_NE(wrong.err.find("\"groups\" is not a setting of tcp_server"), std::string::npos) << wrong.err;
    EXPECT_NE(port_of("198.18.12.27", 2).baud, 300u);
}

TEST_F(ComPortCli, SnmpToSeveralDevices) {
    const auto r = cli({"snmp", "set", "--device", "198.18.12.10", "--device", "198.18.12.12", "--location", "dock"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(snmp_text::set_ok), std::string::npos) << r.out;
    for (const char* ip : {"198.18.12.10", "198.18.12.12"}) {
        const auto info = get_snmp_texts(fleet_record(ip), exchange_context());
        ASSERT_TRUE(info) << ip;
        EXPECT_EQ(bounded_text(info->snmp_location, sizeof info->snmp_location), "dock") << ip;
    }
    // Only the location is given, so each device's name stays what it was; .12 still reads
    // "untouched".
    EXPECT_EQ(snmp_name_of("198.18.12.12"), "untouched"); // the texts not given stay each device's own
}

// "timer=auto:200,max=100" reads back as timer 200 ms, automatic, and at most 100 bytes, with no
// characters. Network-to-serial has no timer. On the device, 200 is 0xC8, and sn_timer also has
// 0x8000 set alongside automatic true.
TEST_F(ComPortCli, NewStyleDelimiters) {
    const auto set = cli({"delimiters", "set", "--device", "198.18.12.20", "--port", "4", "--serial-to-network",
                          "timer=auto:200,max=100"});
    EXPECT_EQ(set.exit_code, 0) << set.err;
    const auto got = json_of(cli({"delimiters", "get", "--device", "198.18.12.20", "--port", "4", "--json"}));
    EXPECT_EQ(got["serial_to_network"], nlohmann::json::parse(R"({"timer_ms": 200, "automatic": true,
                                                                   "max_bytes": 100, "characters": null})"));
    EXPECT_EQ(got["network_to_serial"]["timer_ms"], nullptr);
    const PortSettings s = port_of("198.18.12.20", 4);
    EXPECT_EQ(s.sn_flags, 0x85);
    EXPECT_EQ(s.sn_timer, 0x80C8);
    // A timer out of range is refused with the dialog's message; a port with old-style delimiters too.
    const auto range = cli({"delimiters", "set", "--device", "198.18.12.20", "--port", "4", "--network-to-serial",
                            "timer=40000"});
    // 40000 is above the 30000 limit, so the command refuses it as a usage error, exit 2, with the
    // dialog's range text.
    EXPECT_EQ(range.exit_code, 2);
    EXPECT_NE(range.err.find("Enter an integer between 0 and 30000."), std::string::npos) << range.err;
    const auto old = cli({"delimiters", "set", "--device", "198.18.12.20", "--port", "1", "--network-to-serial", "off"});
    // Port 1 uses the old-style delimiters, so the new-style command is refused with exit 1, not
    // treated as a usage error.
    EXPECT_EQ(old.exit_code, 1);
    EXPECT_NE(old.err.find("uses the old-style delimiters"), std::string::npos) << old.err;
}

} // namespace
} // namespace nw::testing
