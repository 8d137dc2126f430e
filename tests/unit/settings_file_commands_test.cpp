// The settings-file commands without a device: file names, how a file's port is laid over what a
// device holds, the field-by-field comparison, and a file for another model refused before any
// device is touched.
#include "commands/settings_file.h"
#include "marker_workstation.h"
#include "scripted_operator.h"
#include "settings_compare.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace nw {
namespace {

namespace fs = std::filesystem;
using testing::port_differences;

// Builds a logged-in record of the given model at a fixed address. Only the last MAC byte varies,
// so two records can share everything but the MAC.
DeviceRecord device(const char* model, std::uint8_t last_mac_byte) {
    DeviceRecord r;
    put_bounded_text(r.model, sizeof r.model, model);
    r.mac = {0x02, 0x4E, 0x57, 0xAB, 0x00, last_mac_byte};
    r.ip = *parse_ipv4("198.18.7.10");
    r.logged_in = 1;
    return r;
}

TEST(SettingsFileNames, DefaultNameAndNumberedNamesWhenTaken) {
    // The default name is the model, an underscore, the MAC as twelve lower-case hex digits
    // without separators, and the .nwx extension.
    EXPECT_EQ(default_settings_file_name(device("NS-2104", 0xCD)), "NS-2104_024e57ab00cd.nwx");

    // mkdtemp replaces the trailing XXXXXX in place to create a fresh directory, so the names
    // found below depend only on files this test creates.
    std::string templ = (fs::path(::testing::TempDir()) / "nwx_names_XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    const fs::path dir = templ;
    EXPECT_EQ(unused_settings_file_name(dir, "NS-2104"), dir / "NS-2104.nwx");
    std::ofstream(dir / "NS-2104.nwx") << "x";
    std::ofstream(dir / "NS-2104_1.nwx") << "x";
    // With the plain name and the _1 name both taken, the next free numbered name is _2.
    EXPECT_EQ(unused_settings_file_name(dir, "NS-2104"), dir / "NS-2104_2.nwx");
    fs::remove_all(dir);
}

// Every field holds a nonzero value, so any field the file leaves alone shows up as kept in the
// expected results.
PortSettings current_port() {
    PortSettings s{};
    put_bounded_text(s.alias, sizeof s.alias, "old");
    s.type = 1;
    s.type_caps = 5;
    s.baud = 9600;
    s.lan_port = 2;
    s.sn_flags = 1;
    s.sn_timer = 40;
    s.ns_flags = 2;
    s.ns_len = 1;
    s.ns_char1 = 3;
    s.new_delimiter = 1;
    s.sn_delim_value = 0x0D41;
    s.keep_serial_buffer = 1;
    s.link_mode = 4;
    s.ext[0] = 7;
    s.ext_len = 26;
    s.extra_word = 99;
    return s;
}

TEST(SettingsFilePortOver, KeepsWhatTheFileDoesNotHold) {
    struct Case {
        const char* name;
        bool lu;
        PortSettings current, file, expected;
    };
    std::vector<Case> cases;
    {   // Same two-LAN mode: the device keeps its link data; capability bits and LAN port stay.
        PortSettings f{};
        put_bounded_text(f.alias, sizeof f.alias, "new");
        f.type = 2;
        f.baud = 19200;
        f.new_delimiter = 1;
        f.sn_flags = 2; // the timer is not in the file: the device keeps its value
        f.sn_len = 1;
        f.sn_char1 = 0x0d;
        f.keep_serial_buffer = 2;
        f.link_mode = 4;
        // The expected port starts from the device's values and takes only what the file sets.
        // Capability bits, LAN port, the NS fields, the link data and extra_word all stay from the
        // device.
        PortSettings e = current_port();
        put_bounded_text(e.alias, sizeof e.alias, "new");
        e.type = 2;
        e.baud = 19200;
        e.sn_flags = 2;
        e.sn_len = 1;
        e.sn_char1 = 0x0d;
        e.keep_serial_buffer = 2;
        cases.push_back({"two-LAN kept", false, current_port(), f, e});
    }
    {   // Common TCP server: short-form link data, no extended length left over from mode 4.
        PortSettings f{};
        f.sn_delim_kind = 2;
        f.sn_delim_value = 0x0A00; // one character: the second byte
        f.link_mode = 1;
        f.link_port = 4001;
        f.filter_ip = 0;
        f.virtual_com = 1;
        PortSettings e = current_port();
        e.alias[0] = 0;
        e.type = 0;
        e.baud = 0;
        e.new_delimiter = 0;
        e.sn_delim_kind = 2;
        // The delimiter value mixes both sources: the file's high byte 0x0A replaces the device's
        // 0x0D and the device's low byte 0x41 stays, so 0x0D41 becomes 0x0A41.
        e.sn_delim_value = 0x0A41;
        e.keep_serial_buffer = 0;
        e.link_mode = 1;
        e.link_port = 4001;
        e.filter_ip = 0;
        // Moving from mode 4 to mode 1 zeroes ext_len, while ext[0] keeps the device's 7.
        e.ext_len = 0;
        e.virtual_com = 1;
        cases.push_back({"common server from two-LAN", false, current_port(), f, e});
    }
    {   // Lu UDP: the device's group count wins; the NS group comes from the file.
        PortSettings cur = current_port();
        cur.link_mode = 3;
        // The device holds two UDP groups (2 + 11 × 2 = 24 bytes), while the file holds eight.
        cur.ext_len = 2 + 11 * 2;
        std::fill(cur.ext, cur.ext + 40, 0x55);
        PortSettings f{};
        f.new_delimiter = 1;
        f.ns_flags = 4;
        f.ns_max_bytes = 512;
        f.link_mode = 3;
        f.ext_len = 2 + 11 * 8;
        std::fill(f.ext, f.ext + f.ext_len, 0x11);
        f.virtual_com = 2;
        f.keep_serial_buffer = 2;
        PortSettings e = cur;
        e.alias[0] = 0;
        e.type = 0;
        e.baud = 0;
        e.sn_flags = 0;
        e.ns_flags = 4;
        e.ns_max_bytes = 512;
        // Only the first 24 bytes of link data come from the file; the rest keep the device's
        // 0x55, and ext_len stays 24. keep_serial_buffer also stays at the device's 1 despite the
        // file's 2.
        std::fill(e.ext, e.ext + 24, 0x11);
        e.virtual_com = 2;
        cases.push_back({"Lu UDP onto two groups", true, cur, f, e});
    }
    for (const Case& c : cases) {
        // The third argument selects the Lu rules that the last case relies on.
        const PortSettings got = settings_file_port_over(c.file, c.current, c.lu);
        EXPECT_EQ(port_differences(c.expected, got), std::vector<std::string>{}) << c.name;
    }
}

TEST(SettingsFileChanges, ComparedKeyByKeyInTheFilesOrder) {
    // The two documents differ in IP and in which delimiter key the port holds. Baudrate and Ports
    // agree, so they yield no change.
    auto device_doc = IniDocument::parse("[Information]\nIP=1.2.3.4\nPorts=1\n[COM1Setting]\nBaudrate=9600\nTimer(SN)=5\n");
    auto file_doc = IniDocument::parse("[Information]\nIP=1.2.3.9\nPorts=1\n[COM1Setting]\nBaudrate=9600\nMaxByte(SN)=4\n");
    ASSERT_TRUE(device_doc && file_doc);
    const auto changes = settings_changes(*device_doc, *file_doc);
    // Changes follow the file's key order, IP then MaxByte(SN), and the key only the device holds,
    // Timer(SN), comes last. The side that lacks a key has no value.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].key, "IP");
    EXPECT_EQ(changes[0].device, "1.2.3.4");
    EXPECT_EQ(changes[0].file, "1.2.3.9");
    EXPECT_EQ(changes[1].key, "MaxByte(SN)");
    EXPECT_FALSE(changes[1].device);
    EXPECT_EQ(changes[2].key, "Timer(SN)");
    EXPECT_FALSE(changes[2].file);
    EXPECT_TRUE(settings_changes(*device_doc, *device_doc).empty());
}

TEST(SettingsFileImport, AFileForAnotherModelIsRefusedBeforeAnythingIsWritten) {
    testing::ScriptedOperator op;
    testing::MarkerWorkstation ws;
    CommandContext c(op, ws);
    DeviceRecord target = device("NS-2104", 1);
    DeviceRecord other = device("NS-1101", 2);
    // The current device is target, within a two-device selection. The file's model matches the
    // other device, yet the file is refused because it differs from target's model.
    c.selection = {{&target, &other}, &target};
    SettingsFile file{};
    put_bounded_text(file.info.model, sizeof file.info.model, "NS-1101");
    const Report r = import_settings(c, file, true);
    EXPECT_EQ(r.outcome, Outcome::invalid);
    // The operator sees only the different_model text, no blocking dialog appears, and the
    // workstation depth stays 0, so no exchange with a device began.
    EXPECT_EQ(op.texts(), std::vector<std::string>{settings_text::different_model});
    for (const auto& s : op.shown)
        EXPECT_NE(s.kind, "blocking") << "no exchange may start";
    EXPECT_EQ(ws.depth, 0);

    // The case of the name counts.
    put_bounded_text(file.info.model, sizeof file.info.model, "ns-2104");
    // check_settings_model accepts a model name that differs from the device's only in letter
    // case.
    EXPECT_TRUE(check_settings_model(file, target));
}

TEST(SettingsFileImport, AnOpenConnectionIsAskedAboutAndNoMeansFailed) {
    testing::ScriptedOperator op;
    // The scripted operator answers no to the first question it is asked.
    op.answers = {false};
    testing::MarkerWorkstation ws;
    CommandContext c(op, ws);
    DeviceRecord target = device("NS-2104", 1);
    // This status text on the target makes import_settings ask about the open connection before
    // anything else.
    put_bounded_text(target.port_status, sizeof target.port_status, "SSAU");
    c.selection = {{&target}, &target};
    SettingsFile file{};
    put_bounded_text(file.info.model, sizeof file.info.model, "NS-2104");
    const Report r = import_settings(c, file, false);
    // Answering no ends the import as cancelled, and the set_failed text for that device appears
    // after the question.
    EXPECT_EQ(r.outcome, Outcome::cancelled);
    EXPECT_EQ(op.texts(), (std::vector<std::string>{settings_text::connection_up,
                                                    OperatorText(settings_text::set_failed, device_text_args(target))
                                                        .render()}));
}

} // namespace
} // namespace nw
