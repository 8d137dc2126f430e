// The command line run in-process: exit codes and messages of commands that stop on their
// arguments, the options each command takes, and the one mapping of outcomes to exit codes.
// Nothing here reaches the network: every command below stops before its search opens a
// socket, and the few addresses that pass the checks are loopback ones.
#include "cli.h"
#include "exit_codes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace nw::cli {
namespace {

// Captures the exit code and the whole text written to standard output and standard error.
struct Ran { // what a run of the command line gave
    int code;
    std::string out, err;
};

// Runs the command line in-process with in-memory streams, so no terminal is touched and `input`
// stands in for standard input. argv[0] is fixed, and the argv pointers stay valid because `args`
// outlives the call.
Ran run_cli(const std::vector<std::string>& args, const std::string& input = {}) {
    std::vector<const char*> argv{"nodeweave"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::istringstream in(input);
    std::ostringstream out, err;
    const int code = run(static_cast<int>(argv.size()), argv.data(), in, out, err);
    return {code, out.str(), err.str()};
}

// Credentials from the environment would change which check a command stops at.
class CliTest : public ::testing::Test {
  protected:
    // Runs once before the suite's first test. Tests built on CliTest then start with no user name
    // or password from the environment. ExitCodeOf uses plain TEST and does not need this.
    static void SetUpTestSuite() {
        ::unsetenv("NODEWEAVE_PASSWORD");
        ::unsetenv("NODEWEAVE_USER");
    }
};

// Several outcomes share one exit code; for example, five outcomes, from cancelled to skipped, all
// map to 1.
TEST(ExitCodeOf, EveryOutcomeHasItsCode) {
    const struct {
        Outcome outcome;
        ExitCode code;
    } table[] = {
        {Outcome::done, kExitOk},
        {Outcome::invalid, kExitUsage},
        {Outcome::unavailable, kExitUsage},
        {Outcome::nothing, kExitNotFound},
        {Outcome::unreachable, kExitNotFound},
        {Outcome::cancelled, kExitRefused},
        {Outcome::not_sent, kExitRefused},
        {Outcome::not_supported, kExitRefused},
        {Outcome::refused, kExitRefused},
        {Outcome::skipped, kExitRefused},
    };
    // The outcome is streamed as its number, so a failing row can be told apart.
    for (const auto& row : table)
        EXPECT_EQ(exit_code_of(row.outcome), row.code) << "outcome " << static_cast<int>(row.outcome);
    // The codes scripts rely on.
    EXPECT_EQ(kExitOk, 0);
    EXPECT_EQ(kExitRefused, 1);
    EXPECT_EQ(kExitUsage, 2);
    EXPECT_EQ(kExitNotFound, 3);
}

// One usage-error case. `name` labels the generated test, and `message` is the expected standard
// error without its final newline.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string input;   // standard input
    std::string message; // the whole of standard error
};

// gtest prints a parameter with this on failure: the case name instead of a dump of the struct.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class UsageError : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

// Each of these is a usage error: exit code 2, one line on standard error, nothing on standard output.
TEST_P(UsageError, StopsWithExitCode2) {
    const UsageCase& c = GetParam();
    const Ran r = run_cli(c.args, c.input);
    EXPECT_EQ(r.code, kExitUsage);
    EXPECT_EQ(r.err, c.message + "\n");
    EXPECT_EQ(r.out, "");
}

const std::string kIpOnly = "nodeweave: --device needs a device's dotted IPv4 address, not ";
const std::string kIpOrMac =
    "nodeweave: --device needs a dotted IPv4 address or a MAC address AA:BB:CC:DD:EE:FF, not ";
// This message covers 0, -1, 61, 60.5 and nan alike: values that convert to a number but fail the
// more-than-0, at-most-60 check. A non-number such as abc stops earlier with the converter's
// message instead.
const std::string kWait = "nodeweave: --wait must be more than 0 and at most 60 seconds";
const std::string kNoPassword = "nodeweave: --password-stdin: no password on standard input";
// The expected texts are matched byte for byte, including their wording, so they must change
// together with the program's messages.
const std::string kLongPassword = "nodeweave: The characters of password is too long!";
const std::string kTwoPasswords =
    "nodeweave password: give the old and the new password on standard input, one per line";
// 21 characters. Sent to --password-stdin with a newline it gives the long-password message; set
// as NODEWEAVE_USER it gives the user-name message.
const std::string k21 = "abcdefghijabcdefghijk"; // one more than a login text holds

// clang-format off
INSTANTIATE_TEST_SUITE_P(CommandLine, UsageError, ::testing::Values(
    UsageCase{"NoSubcommand", {}, "", "nodeweave: A subcommand is required (see --help)"},
    UsageCase{"UnknownSubcommand", {"bogus"}, "", "nodeweave: A subcommand is required (see --help)"},
    UsageCase{"NoDevice", {"type"}, "", "nodeweave: --device is required (see --help)"},
    UsageCase{"UnknownOption", {"type", "--device", "127.0.0.1", "--bogus"}, "",
              "nodeweave: The following argument was not expected: --bogus (see --help)"},
    UsageCase{"JsonNotTakenByLogin", {"login", "--device", "127.0.0.1", "--json"}, "",
              "nodeweave: The following argument was not expected: --json (see --help)"},
    UsageCase{"CatalogNotTakenByReboot", {"reboot", "--device", "127.0.0.1", "--catalog", "x"}, "",
              "nodeweave: The following arguments were not expected: x --catalog (see --help)"},
    UsageCase{"PasswordStdinNotTakenByPassword", {"password", "--device", "127.0.0.1", "--password-stdin"}, "",
              "nodeweave: The following argument was not expected: --password-stdin (see --help)"},
    UsageCase{"WaitNotANumber", {"info", "--device", "127.0.0.1", "--wait", "abc"}, "",
              "nodeweave: Could not convert: --wait = abc (see --help)"},

    // --device: an address for the TCP commands, an address or a whole MAC address for the others.
    UsageCase{"IpOnlyShortAddress", {"type", "--device", "1.2.3"}, "", kIpOnly + "\"1.2.3\""},
    UsageCase{"IpOnlyZero", {"port", "get", "--device", "0.0.0.0", "--port", "1"}, "", kIpOnly + "\"0.0.0.0\""},
    UsageCase{"IpOnlyBroadcast", {"snmp", "get", "--device", "255.255.255.255"}, "", kIpOnly + "\"255.255.255.255\""},
    UsageCase{"IpOnlyMac", {"login", "--device", "aa:bb:cc:dd:ee:ff"}, "", kIpOnly + "\"aa:bb:cc:dd:ee:ff\""},
    UsageCase{"IpOrMacShortAddress", {"network", "set", "--device", "1.2.3"}, "", kIpOrMac + "\"1.2.3\""},
    UsageCase{"IpOrMacBadHex", {"locate", "--device", "zz:bb:cc:dd:ee:ff"}, "", kIpOrMac + "\"zz:bb:cc:dd:ee:ff\""},
    UsageCase{"IpOrMacFiveBytes", {"erase", "--device", "aa:bb:cc:dd:ee"}, "", kIpOrMac + "\"aa:bb:cc:dd:ee\""},
    UsageCase{"IpOrMacShortLastByte", {"erase", "--device", "aa:bb:cc:dd:ee:f"}, "", kIpOrMac + "\"aa:bb:cc:dd:ee:f\""},
    UsageCase{"IpOrMacBroadcast", {"locate", "--device", "255.255.255.255"}, "", kIpOrMac + "\"255.255.255.255\""},
    // A bad second device stops the command before the first is searched for.
    UsageCase{"RebootBadSecondDevice", {"reboot", "--device", "127.0.0.1", "--device", "bad"}, "",
              kIpOrMac + "\"bad\""},
    UsageCase{"OneDeviceCommandGivenTwo", {"network", "set", "--device", "127.0.0.1", "--device", "127.0.0.2"}, "",
              "nodeweave: --device: At Most 1 required but received 2 (see --help)"},
    UsageCase{"TcpCommandGivenTwo", {"info", "--device", "127.0.0.1", "127.0.0.2"}, "",
              "nodeweave: --device: At Most 1 required but received 2 (see --help)"},

    // --wait: more than 0 and at most 60 seconds, for every command that searches for its devices.
    UsageCase{"WaitZero", {"type", "--device", "127.0.0.1", "--wait", "0"}, "", kWait},
    UsageCase{"WaitNegative", {"snmp", "get", "--device", "127.0.0.1", "--wait", "-1"}, "", kWait},
    UsageCase{"WaitTooLong", {"login", "--device", "127.0.0.1", "--wait", "61"}, "", kWait},
    UsageCase{"WaitNan", {"port", "get", "--device", "127.0.0.1", "--port", "1", "--wait", "nan"}, "", kWait},
    UsageCase{"WaitPassword", {"password", "--device", "127.0.0.1", "--wait", "0"}, "old\nnew\n", kWait},
    UsageCase{"WaitNetworkSet", {"network", "set", "--device", "127.0.0.1", "--wait", "0"}, "", kWait},
    UsageCase{"WaitLocate", {"locate", "--device", "127.0.0.1", "--wait", "60.5"}, "", kWait},
    UsageCase{"WaitReboot", {"reboot", "--device", "127.0.0.1", "127.0.0.2", "--wait", "61"}, "", kWait},
    UsageCase{"WaitErase", {"erase", "--device", "127.0.0.1", "--wait", "0"}, "", kWait},
    // The devices and the wait are checked before the password is read.
    UsageCase{"WaitBeforePassword", {"reboot", "--device", "127.0.0.1", "--password-stdin", "--wait", "0"}, "", kWait},

    // Credentials, read before the search.
    UsageCase{"NoPasswordOnStdinLogin", {"login", "--device", "127.0.0.1", "--password-stdin"}, "", kNoPassword},
    UsageCase{"NoPasswordOnStdinReboot", {"reboot", "--device", "127.0.0.1", "--password-stdin"}, "", kNoPassword},
    UsageCase{"LongPasswordSnmpGet", {"snmp", "get", "--device", "127.0.0.1", "--password-stdin"}, k21 + "\n",
              kLongPassword},
    UsageCase{"LongPasswordLocate", {"locate", "--device", "127.0.0.1", "--password-stdin"}, k21 + "\n", kLongPassword},
    UsageCase{"PasswordNoInput", {"password", "--device", "127.0.0.1"}, "", kTwoPasswords},
    UsageCase{"PasswordOneLine", {"password", "--device", "127.0.0.1"}, "old\n", kTwoPasswords},
    UsageCase{"PasswordOldTooLong", {"password", "--device", "127.0.0.1"}, k21 + "\nnew\n", kLongPassword},

    // Command options checked before anything goes on the network.
    UsageCase{"PortMissing", {"port", "get", "--device", "127.0.0.1"}, "",
              "nodeweave: give either --port N or --all-ports (see --help)"},
    UsageCase{"PortAndAllPorts", {"port", "get", "--device", "127.0.0.1", "--port", "1", "--all-ports"}, "",
              "nodeweave: give either --port N or --all-ports (see --help)"},
    UsageCase{"DelimitersSetNothing", {"delimiters", "set", "--device", "127.0.0.1", "--port", "1"}, "",
              "nodeweave: delimiters set needs --serial-to-network or --network-to-serial"},
    UsageCase{"DelimitersUnknownRule", {"delimiters", "set", "--device", "127.0.0.1", "--port", "1",
                                        "--serial-to-network", "timer=50,size=3"}, "",
              "nodeweave: --serial-to-network: \"size\": expected timer, max or chars"},
    UsageCase{"DelimitersCharsNotHex", {"delimiters", "set", "--device", "127.0.0.1", "--all-ports",
                                        "--network-to-serial", "chars=0d"}, "",
              "nodeweave: --network-to-serial: \"0d\": expected 0x and one or two bytes in hex, as 0x0d or 0x0d0a"},
    UsageCase{"DelimitersAutoTimerOtherWay", {"delimiters", "set", "--device", "127.0.0.1", "--port", "2",
                                              "--network-to-serial", "timer=auto:100"}, "",
              "nodeweave: --network-to-serial: an automatic timer is offered from serial to network only"},
    UsageCase{"PortSetFromMissing", {"port", "set", "--device", "127.0.0.1", "--port", "1"}, "",
              "nodeweave: --from is required (see --help)"},
    UsageCase{"PortSetFromNotAFile", {"port", "set", "--device", "127.0.0.1", "--port", "1", "--from", "/"}, "",
              "nodeweave: cannot read /"},
    UsageCase{"PortSetFromAbsent", {"port", "set", "--device", "127.0.0.1", "--port", "1", "--from",
                                    "/nonexistent/nodeweave/port.json"}, "",
              "nodeweave: cannot read /nonexistent/nodeweave/port.json"},
    UsageCase{"SnmpSetNothing", {"snmp", "set", "--device", "127.0.0.1"}, "",
              "nodeweave: snmp set needs at least one of --name, --location, --contact"},
    UsageCase{"SnmpSetNameTooLong", {"snmp", "set", "--device", "127.0.0.1", "--name", "12345678901234567"}, "",
              "nodeweave: The characters of SNMP name is too long!"},
    UsageCase{"SnmpSetContactTooLong", {"snmp", "set", "--device", "127.0.0.1", "--location", "hall",
                                        "--contact", "12345678901234567"}, "",
              "nodeweave: The characters of SNMP contact is too long!"},
    UsageCase{"NetworkDhcpWithAddress", {"network", "set", "--device", "127.0.0.1", "--dhcp", "--new-ip", "10.0.0.9"},
              "", "nodeweave: --new-ip excludes --dhcp (see --help)"},
    UsageCase{"LocateOffWithDuration", {"locate", "--device", "127.0.0.1", "--off", "--duration", "3"}, "",
              "nodeweave: --off excludes --duration (see --help)"},
    UsageCase{"LocateDurationTooLong", {"locate", "--device", "127.0.0.1", "--duration", "3601"}, "",
              "nodeweave: --duration must be between 0 and 3600 seconds"},
    UsageCase{"SearchRate", {"search", "--rate", "5"}, "",
              "nodeweave search: --rate must be an integer between 10 and 1000"},
    UsageCase{"SearchWait", {"search", "--wait", "3601"}, "", "nodeweave search: --wait must be between 0 and 3600 seconds"},
    UsageCase{"SearchSortKey", {"search", "--sort", "size"}, "",
              "nodeweave search: unknown sort key 'size' (host, model, ip, mac, status, kernel, ap)"},
    UsageCase{"SearchBadIp", {"search", "--ip", "10.0.0.9~10.0.0.1"}, "",
              "nodeweave search: invalid IP address or range: 10.0.0.9~10.0.0.1"},
    UsageCase{"SearchBadBind", {"search", "--bind", "eth0"}, "", "nodeweave search: invalid bind address: eth0"},
    UsageCase{"ExportOutAndFile", {"export", "--device", "127.0.0.1", "--out", ".", "--file", "x.nwx"}, "",
              "nodeweave: give either --out or --file"},
    UsageCase{"ExportJobsZero", {"export", "--device", "127.0.0.1", "--jobs", "0"}, "",
              "nodeweave: --jobs must be from 1 to 64"},
    UsageCase{"ExportJobsTooMany", {"export", "--device", "127.0.0.1", "--jobs", "65"}, "",
              "nodeweave: --jobs must be from 1 to 64"},
    UsageCase{"ExportFileForTwo", {"export", "--device", "127.0.0.1", "--device", "127.0.0.2", "--file", "x.nwx"}, "",
              "nodeweave: --file names one file; with several devices use --out DIR"},
    UsageCase{"ExportOutMissing", {"export", "--device", "127.0.0.1", "--out", "/nonexistent-nwx-dir"}, "",
              "nodeweave: --out: /nonexistent-nwx-dir is not a directory"},
    UsageCase{"ImportNoFile", {"import", "--device", "127.0.0.1"}, "", "nodeweave: --file is required (see --help)"},
    UsageCase{"ParameterNoFile", {"parameter", "--device", "127.0.0.1"}, "", "nodeweave: --file is required (see --help)"},
    // The FTP user name only from the environment, never from the command line.
    UsageCase{"ParameterNoUser", {"parameter", "--device", "127.0.0.1", "--file", "x.par"}, "",
              "nodeweave: set NODEWEAVE_FTP_USER to the device's FTP user name"},
    UsageCase{"FirmwareNoFile", {"firmware", "--device", "127.0.0.1"}, "", "nodeweave: --file is required (see --help)"},
    UsageCase{"FirmwareJobsZero", {"firmware", "--device", "127.0.0.1", "--file", "fw.hex", "--jobs", "0"}, "",
              "nodeweave: --jobs must be from 1 to 32"},
    // The name rule and the file's presence, before any search.
    UsageCase{"FirmwareFileName", {"firmware", "--device", "127.0.0.1", "--file", "/nonexistent/fw.hex.txt"}, "",
              "nodeweave: error: The file name of AP firmware is invalid! (/nonexistent/fw.hex.txt: a readable .hex, "
              ".bin or .dld file)"},
    UsageCase{"FirmwareKernelMissing", {"firmware", "--device", "127.0.0.1", "--file", "/nonexistent/k.bin", "--kernel"},
              "", "nodeweave: error: The file name of Kernel firmware is invalid! (/nonexistent/k.bin: a readable .hex, "
              ".bin or .dld file)"},

    UsageCase{"VcomMapServerAndClient", {"vcom", "map", "--device", "127.0.0.1", "--port", "1", "--server", "--client"},
              "", "nodeweave: --server and --client exclude each other"},
    UsageCase{"VcomMapPortZero", {"vcom", "map", "--device", "127.0.0.1", "--port", "0"}, "",
              "nodeweave: --port must be a serial port number from 1"},
    UsageCase{"VcomMapComTooHigh", {"vcom", "map", "--device", "127.0.0.1", "--port", "1", "--com", "257"}, "",
              "nodeweave: --com must be 1 to 256"},
    UsageCase{"VcomMapListenPortInServerMode", {"vcom", "map", "--device", "127.0.0.1", "--port", "1",
                                                "--listen-port", "4700"}, "",
              "nodeweave: --listen-port goes with --client"},
    UsageCase{"VcomMapTcpPortRange", {"vcom", "map", "--device", "127.0.0.1", "--port", "1", "--tcp-port", "70000"},
              "", "nodeweave: The port number must be between 1 to 65535."},
    UsageCase{"VcomMapTwoDevices", {"vcom", "map", "--device", "127.0.0.1", "127.0.0.2", "--port", "1"}, "",
              "nodeweave: vcom map maps one device's port; --device was given 2 times"},
    UsageCase{"VcomUnmapNoPort", {"vcom", "unmap"}, "",
              "nodeweave: name the port with --com N, or with --device IP --port N"},
    UsageCase{"VcomUnmapTwoWays", {"vcom", "unmap", "--com", "1", "--device", "127.0.0.1", "--port", "1"}, "",
              "nodeweave: name the port with --com N, or with --device IP --port N"},
    UsageCase{"VcomApplyLocalIp", {"vcom", "apply", "--local-ip", "eth0"}, "",
              "nodeweave: --local-ip needs a dotted IPv4 address"},
    UsageCase{"DiffTwoDevices", {"diff", "--device", "127.0.0.1", "--device", "127.0.0.2", "--file", "x.nwx"}, "",
              "nodeweave: --device: At Most 1 required but received 2 (see --help)"},
    // Sweeps above 65536 addresses (the ranges together) only with --force.
    UsageCase{"SearchSweepOneAboveLimit", {"search", "--ip", "10.0.0.0~10.1.0.0"}, "",
              "nodeweave search: the ranges cover 65537 addresses (about 109 minutes at --rate 10), more than 65536; "
              "add --force to sweep them"},
    UsageCase{"SearchSweepRangesTogether", {"search", "--ip", "10.0.0.0~10.0.128.0", "10.2.0.0~10.2.128.0",
                                            "--rate", "100"}, "",
              "nodeweave search: the ranges cover 65538 addresses (about 10 minutes at --rate 100), more than 65536; "
              "add --force to sweep them"},
    UsageCase{"SearchSweepWholeSpace", {"search", "--ip", "0.0.0.0~255.255.255.254", "--rate", "1000"}, "",
              "nodeweave search: the ranges cover 4294967295 addresses (about 49 days at --rate 1000), more than "
              "65536; add --force to sweep them"}
), [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });
// clang-format on

// A settings file that is no good changes nothing: the command stops before its search.
class PortSetFile : public CliTest {
  protected:
    // The file name carries the process id and the test name, so tests and parallel runs never
    // share a file.
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("nw-cli-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json");
    }
    // std::filesystem::remove returns false, without an error, when the file is already gone.
    void TearDown() override { std::filesystem::remove(path_); }
    Ran port_set(const std::string& text) {
        // The temporary stream is flushed and closed at the end of this statement, before run_cli
        // reads the file.
        std::ofstream(path_) << text;
        return run_cli({"port", "set", "--device", "127.0.0.1", "--port", "1", "--from", path_.string()});
    }
    std::filesystem::path path_;
};

// JSON cut off after a key fails parsing, before any key is checked.
TEST_F(PortSetFile, NotJson) {
    const Ran r = port_set("{\"baud_rate\": ");
    EXPECT_EQ(r.code, kExitUsage);
    EXPECT_EQ(r.err, "nodeweave: " + path_.string() + " is not valid JSON\n");
}

// One unknown key rejects the file even when the other keys are valid.
TEST_F(PortSetFile, UnknownKey) {
    const Ran r = port_set("{\"baud\": 9600, \"no_such_key\": 1}");
    EXPECT_EQ(r.code, kExitUsage);
    EXPECT_EQ(r.err, "nodeweave: " + path_.string() + ": unknown key \"no_such_key\"\n");
}

// A JSON array means several ports, and without --all-ports that stops the command.
TEST_F(PortSetFile, SeveralPortsNeedAllPorts) {
    const Ran r = port_set("[{\"baud\": 9600}, {\"baud\": 4800}]");
    EXPECT_EQ(r.code, kExitUsage);
    EXPECT_EQ(r.err, "nodeweave: " + path_.string() + " lists several ports: give --all-ports\n");
}

// A nested value is named by its dotted path. Here local_port accepts 0 to 65535, while --tcp-port
// in the usage table accepts 1 to 65535 (70000 fails both).
TEST_F(PortSetFile, ABadLinkValue) {
    const Ran r = port_set("{\"link\": {\"mode\": \"tcp_server\", \"local_port\": 70000}}");
    EXPECT_EQ(r.code, kExitUsage);
    EXPECT_EQ(r.err, "nodeweave: " + path_.string() + ": \"link.local_port\": expected a port 0..65535\n");
}

// Ranges spanning more than 1000 addresses bring the desktop program's security warning before
// the sweep; a bad sort key then stops each of these before a socket is opened.
TEST_F(CliTest, WideSweepsAreWarnedOf) {
    // The double space inside the warning is part of the expected text.
    const std::string warning =
        "nodeweave search: Issuing transmission of a range of unicast packets might  involve some security "
        "detection!\n";
    const std::string bad_sort = "nodeweave search: unknown sort key 'size' (host, model, ip, mac, status, kernel, ap)\n";
    const struct {
        std::vector<std::string> ips;
        bool force;
        bool warned;
    } cases[] = {
        {{"10.0.0.0~10.0.3.232"}, false, false}, // a span of 1000
        {{"10.0.0.0~10.0.3.233"}, false, true},
        {{"10.0.0.0~10.0.1.0", "10.1.0.0~10.1.2.233"}, false, true}, // 256 + 745 together
        {{"10.0.0.0~10.0.255.255"}, false, true},                   // 65536 addresses: no --force needed
        {{"0.0.0.0~255.255.255.254"}, true, true},
    };
    for (const auto& c : cases) {
        // The bad sort key is what stops every row before a socket opens. Any warning has to come
        // out on standard error before that message.
        std::vector<std::string> args{"search", "--sort", "size", "--ip"};
        args.insert(args.end(), c.ips.begin(), c.ips.end());
        // --force is given only for the whole space, whose 4294967295 addresses exceed the 65536
        // limit. With it, that row also reaches the warning and the sort check.
        if (c.force) args.push_back("--force");
        const Ran r = run_cli(args);
        // The first range is streamed so a failure names its row.
        EXPECT_EQ(r.code, kExitUsage) << c.ips.front();
        EXPECT_EQ(r.err, (c.warned ? warning : std::string()) + bad_sort) << c.ips.front();
    }
}

// The user name is set only inside this test and unset again before the checks, so later tests in
// the process see no user name.
TEST_F(CliTest, UserNameTooLongStopsTheDeviceCommands) {
    ::setenv("NODEWEAVE_USER", k21.c_str(), 1);
    // reboot reads NODEWEAVE_USER and rejects the 21 characters with a usage error.
    const Ran reboot = run_cli({"reboot", "--device", "127.0.0.1"});
    // The TCP commands log in with the device's user name and do not read NODEWEAVE_USER.
    const Ran login = run_cli({"login", "--device", "127.0.0.1", "--wait", "0"});
    ::unsetenv("NODEWEAVE_USER");
    EXPECT_EQ(reboot.code, kExitUsage);
    EXPECT_EQ(reboot.err, "nodeweave: NODEWEAVE_USER: the user name must be shorter than 20 characters\n");
    // login fails only on --wait 0. Getting the wait message, rather than a user-name message,
    // shows that login never looked at NODEWEAVE_USER.
    EXPECT_EQ(login.err, kWait + "\n");
}

// Help goes to the output stream given, with exit code 0, and lists each command's options: the
// shared device options come from one place, so a command missing one (or taking one it should
// not) shows here.
struct HelpCase {
    // `present` and `absent` are substrings searched for anywhere in the help output.
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

void PrintTo(const HelpCase& c, std::ostream* os) {
    *os << c.name;
}

class Help : public CliTest, public ::testing::WithParamInterface<HelpCase> {};

// Help must exit 0 and write nothing to standard error.
TEST_P(Help, ListsTheCommandsOptions) {
    const HelpCase& c = GetParam();
    // A copy, so --help can be appended after the command's own words.
    std::vector<std::string> args = c.args;
    args.push_back("--help");
    const Ran r = run_cli(args);
    EXPECT_EQ(r.code, kExitOk);
    EXPECT_EQ(r.err, "");
    for (const std::string& text : c.present)
        EXPECT_NE(r.out.find(text), std::string::npos) << text << " in\n" << r.out;
    // An absent text must not occur anywhere in the output. That is why kJsonOption includes the
    // leading spaces of an option line, so a description that merely mentions --json does not trip
    // it.
    for (const std::string& text : c.absent)
        EXPECT_EQ(r.out.find(text), std::string::npos) << text << " in\n" << r.out;
}

// The device commands show this note. Info and Login must not, since the TCP commands use the
// device's own user name.
const std::string kUserNote = "the user name is NODEWEAVE_USER";
const std::string kJsonOption = "  --json"; // the option's line, not a mention of it in a description

// clang-format off
INSTANTIATE_TEST_SUITE_P(CommandLine, Help, ::testing::Values(
    HelpCase{"Top", {}, {"search", "type", "port", "delimiters", "snmp", "info", "login", "password", "network", "locate", "reboot",
                         "erase", "export", "import", "diff", "firmware", "parameter", "vcom", "--verbose"}, {}},
    HelpCase{"Search", {"search"}, {"--broadcast", "--ip", "--mac", "--rate", "--wait", "--sort", "--bind", "--json",
                                     "--force", "Seconds the whole search takes"},
             {"--device", "--password-stdin"}},
    HelpCase{"Type", {"type"}, {"--device IP", "--password-stdin", "--wait", "--bind", "--catalog", "--json"}, {}},
    HelpCase{"PortGet", {"port", "get"}, {"--device IP", "--password-stdin", "--catalog", "--json", "--port"}, {}},
    HelpCase{"PortSet", {"port", "set"}, {"--device IP", "--password-stdin", "--catalog", "--port", "--all-ports",
                                          "--from", "--restart", "same model"},
             {kJsonOption}},
    HelpCase{"DelimitersSet", {"delimiters", "set"}, {"--device IP", "--port", "--all-ports", "--serial-to-network",
                                                      "--network-to-serial", "timer=auto:MS"}, {kJsonOption}},
    HelpCase{"SnmpSet", {"snmp", "set"}, {"--device IP", "--name", "--location", "--contact"}, {kJsonOption}},
    HelpCase{"Info", {"info"}, {"--device IP", "--catalog", "--json", "for the search"}, {kUserNote}},
    HelpCase{"Login", {"login"}, {"--device IP", "--password-stdin", "--catalog"}, {kJsonOption, kUserNote}},
    HelpCase{"Password", {"password"}, {"--device IP", "--wait", "--bind", "--catalog"}, {"--password-stdin", kJsonOption}},
    HelpCase{"NetworkSet", {"network", "set"}, {"--device IP|MAC", kUserNote, "--new-ip", "--dhcp", "--force"},
             {"--catalog", kJsonOption, "repeat for several", "for the search"}},
    HelpCase{"Locate", {"locate"}, {"--device IP|MAC", kUserNote, "--off", "--duration"}, {"--catalog", kJsonOption}},
    HelpCase{"Reboot", {"reboot"}, {"--device IP|MAC", "repeat for several, the first is rebooted first", kUserNote,
                                    "Seconds the devices may take"}, {"--catalog", kJsonOption}},
    HelpCase{"Erase", {"erase"}, {"--device IP|MAC", kUserNote, "--yes", "--progress"}, {"--catalog", kJsonOption}},
    HelpCase{"Export", {"export"}, {"--device IP", "--out", "--file", "--jobs", "--yes", "--catalog", "--json"}, {}},
    HelpCase{"Import", {"import"}, {"--device IP", "--file", "--yes", kUserNote, "keeping its own IP address"},
             {kJsonOption}},
    HelpCase{"Diff", {"diff"}, {"--device IP", "--file", "--catalog", "--json"}, {"--yes", "--jobs"}},
    HelpCase{"Firmware", {"firmware"}, {"--device IP", "--file", "--kernel", "--jobs", "--json", "--allow-downgrade",
                                        "--yes", kUserNote}, {}},
    HelpCase{"Parameter", {"parameter"}, {"--device IP", "--file", "--yes", "--password-stdin", "NODEWEAVE_FTP_USER",
                                          "--catalog"}, {kUserNote, kJsonOption, "--jobs"}}
), [](const ::testing::TestParamInfo<HelpCase>& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
} // namespace nw::cli
