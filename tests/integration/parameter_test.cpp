// Parameter files over FTP against a real FTP server (vsftpd) that the tests start in the devices
// namespace, bound to one device's address: the file arriving byte for byte, and each way the
// login or the connection fails with the operator's text for it.
#include "testnet_env.h"

#include "commands/firmware.h"
#include "commands/parameter.h"
#include "common/fixed_text.h"
#include "config/config_types.h"
#include "marker_workstation.h"
#include "scripted_operator.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// posix_spawn is handed this so the server script starts with the test process's own environment.
extern char** environ;

namespace nw::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kServerAddress = "198.18.12.12";   // a "Lu_Normal" device of the fleet
constexpr const char* kNoServerAddress = "198.18.12.32"; // "Lu_Normal" too, without an FTP server
constexpr const char* kUser = "nwparam";
// The space means the password must reach the script as a single argv element, which posix_spawn's
// argument vector does without any shell splitting.
constexpr const char* kPassword = "p4ss word";

// Returns true only when a TCP connect to address:port succeeds; the socket is closed either way,
// so this is just a readiness probe and leaves no connection open.
bool accepts(const char* address, std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &a.sin_addr);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// vsftpd in the devices namespace for the life of the object, stopped by its PID.
class FtpServer {
  public:
    // With NODEWEAVE_TESTNET_DEVICES_NS unset or empty nothing is spawned, so ready_ stays false
    // and pid_ stays -1, and the destructor then does nothing.
    FtpServer(const fs::path& work, const char* address, const char* user = kUser,
              const char* password = kPassword) {
        const char* ns = std::getenv("NODEWEAVE_TESTNET_DEVICES_NS");
        if (!ns || !*ns) return;
        const std::string script = std::string(NODEWEAVE_SOURCE_DIR) + "/tests/integration/ftp_server.sh";
        std::vector<std::string> argv = {"/usr/sbin/ip", "netns", "exec", ns,      script,
                                         work.string(),  address, user,   password};
        // Falls back to /sbin/ip on hosts that have no /usr/sbin/ip.
        if (!fs::exists(argv[0])) argv[0] = "/sbin/ip";
        // args points into the strings held by argv, so argv must stay alive until posix_spawn
        // returns; the trailing nullptr ends the list as posix_spawn requires.
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        // On a failed spawn pid_ is reset to -1 so the destructor sends no signal.
        if (::posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) {
            pid_ = -1;
            return;
        }
        // Polls port 21 up to 100 times with 50 ms sleeps, about 5 s in all; if the port never
        // accepts, ready_ stays false.
        for (int i = 0; i < 100 && !ready_; ++i) {
            ready_ = accepts(address, 21);
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Sends SIGTERM and polls for exit for up to about 5 s (100 × 50 ms); after that it sends
    // SIGKILL and waits without a timeout, so the child is always reaped.
    ~FtpServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    bool ready() const { return ready_; }

  private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Reads the whole file as binary; a file that cannot be opened yields an empty vector.
std::vector<char> read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes the model from the fleet entry whose ip matches (empty if that entry has no model; a later
// match overwrites an earlier one), and the user name from kUser. The password stays empty from
// value-initialisation. parse_ipv4 is dereferenced, so ip must be a valid address.
DeviceRecord device_at(const std::string& ip) {
    DeviceRecord r{};
    for (const auto& d : fleet_devices())
        if (d.at("ip") == ip) put_bounded_text(r.model, sizeof r.model, d.value("model", ""));
    r.ip = *parse_ipv4(ip);
    put_bounded_text(r.user_name, sizeof r.user_name, kUser);
    return r;
}

class Parameter : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
        if (!fs::exists("/usr/sbin/vsftpd")) GTEST_SKIP() << "vsftpd is not installed (scripts/deps.sh)";
        std::string templ = (fs::path(::testing::TempDir()) / "param_it_XXXXXX").string();
        // mkdtemp rewrites the XXXXXX inside templ in place, so templ holds the created path
        // afterwards.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        // The server's user reaches its home below this folder.
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        // The server's tree lives under dir_/server; the tests look for uploaded files in
        // dir_/server/home.
        server_ = std::make_unique<FtpServer>(dir_ / "server", kServerAddress);
        ASSERT_TRUE(server_->ready()) << "the FTP server did not start; see " << (dir_ / "server").string();
        // The space in the file name has to survive the transfer as well.
        file_ = dir_ / "Lu1234 scale.par";
        // The fixed seed 7 gives the same 300000 bytes on every run; the cast keeps only the low
        // byte of each 32-bit draw.
        std::mt19937 random(7);
        std::vector<char> bytes(300000);
        for (char& b : bytes)
            b = static_cast<char>(random());
        bytes[10] = '\r'; // binary type: line ends are not touched
        bytes[11] = '\n';
        std::ofstream(file_, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override {
        // The server is stopped before its folder is removed; dir_ is empty when SetUp skipped
        // before mkdtemp, and then nothing is removed.
        server_.reset();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Runs download_parameter_file with r as the only selected device and as the first one, and
    // with the model catalog from data/Portlyn.ini. It also checks that the workstation's depth is
    // back to 0 after the command, whatever the outcome.
    Report run(ScriptedOperator& op, DeviceRecord& r, ParameterRequest request, FtpResult* result = nullptr) {
        MarkerWorkstation ws;
        CommandContext c(op, ws);
        c.forms = op.forms;
        c.exchange.catalog = ModelCatalog(fs::path(NODEWEAVE_SOURCE_DIR) / "data" / "Portlyn.ini");
        c.selection.selected = {&r};
        c.selection.first = &r;
        const Report report = download_parameter_file(c, request, result);
        EXPECT_EQ(ws.depth, 0);
        return report;
    }

    fs::path dir_, file_;
    std::unique_ptr<FtpServer> server_;
};

TEST_F(Parameter, TheFileArrivesWholeAndEachFailureHasItsText) {
    const DeviceRecord served = device_at(kServerAddress);
    // Rendered once with the unreachable device's arguments, because only the refused-connection
    // case expects it.
    const std::string connect_failed =
        OperatorText(parameter_text::connect_failed, device_text_args(device_at(kNoServerAddress))).render();
    struct Case {
        const char* name;
        const char* ip;
        std::string user, password;
        Outcome outcome;
        FtpFailure failure;
        std::string message;
    };
    const Case cases[] = {
        {"stored", kServerAddress, kUser, kPassword, Outcome::done, FtpFailure::none,
         OperatorText(parameter_text::downloaded, device_text_args(served)).render()},
        {"wrong user", kServerAddress, "nobody-here", kPassword, Outcome::refused, FtpFailure::credentials,
         parameter_text::bad_credentials},
        {"wrong password", kServerAddress, kUser, "wrong", Outcome::refused, FtpFailure::credentials,
         parameter_text::bad_credentials},
        {"refused connection", kNoServerAddress, kUser, kPassword, Outcome::unreachable, FtpFailure::connect,
         connect_failed},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets a fresh record and operator, so the check that no password is stored sees
        // only that case's run.
        DeviceRecord r = device_at(k.ip);
        ScriptedOperator op;
        op.answers = {true}; // the model caution
        ParameterRequest request;
        request.file = file_;
        // The credentials come in the request, so no login dialog is opened in these cases.
        request.credentials = FtpLoginAnswer{k.user, k.password};
        FtpResult result;
        const Report report = run(op, r, request, &result);
        EXPECT_EQ(report.outcome, k.outcome) << result.detail;
        EXPECT_EQ(result.failure, k.failure) << result.detail;
        ASSERT_FALSE(op.texts().empty());
        EXPECT_EQ(op.texts().back(), k.message);
        // The credentials entered are not kept in the device's record.
        EXPECT_EQ(bounded_text(r.password, sizeof r.password), "");
    }
    // Only the "stored" case uploads. The byte-for-byte comparison covers the whole 300000 bytes,
    // including the CR LF at offsets 10 and 11.
    const fs::path stored = dir_ / "server" / "home" / file_.filename();
    ASSERT_TRUE(fs::exists(stored));
    EXPECT_TRUE(read_all(stored) == read_all(file_));
}

TEST_F(Parameter, TheDialogsRulesAndTheModelGate) {
    {
        // Cancelling the caution ends the command before anything else.
        DeviceRecord r = device_at(kServerAddress);
        ScriptedOperator op;
        op.answers = {false};
        // An empty request leaves the file and the credentials to the dialogs; op.shown holding a
        // single entry shows that the caution was the only thing shown.
        EXPECT_EQ(run(op, r, {}).outcome, Outcome::cancelled);
        EXPECT_EQ(op.shown.size(), 1u);
    }
    {
        // A "Lu_Special" device is refused with the model message.
        DeviceRecord r = device_at("198.18.12.13");
        ScriptedOperator op;
        op.answers = {true};
        EXPECT_EQ(run(op, r, {}).outcome, Outcome::not_supported);
        EXPECT_EQ(op.texts().back(), parameter_text::not_allowed);
    }
    {
        // Through the two dialogs: a missing file and a 20-character user name are refused and
        // the dialog stays; 19 characters pass (and the server refuses the login).
        DeviceRecord r = device_at(kServerAddress);
        ScriptedOperator op;
        op.answers = {true};
        // The first answer names a file that does not exist, so the file dialog is answered a
        // second time with the real file.
        op.parameter_file.answers = {(dir_ / "missing.par").string(), file_.string()};
        op.ftp_login.answers = {FtpLoginAnswer{std::string(20, 'u'), "x"},
                                FtpLoginAnswer{std::string(19, 'u'), "x"}};
        FtpResult result;
        EXPECT_EQ(run(op, r, {}, &result).outcome, Outcome::refused);
        EXPECT_EQ(result.failure, FtpFailure::credentials);
        const auto texts = op.texts();
        ASSERT_GE(texts.size(), 4u);
        EXPECT_EQ(texts[1], parameter_text::invalid_file);
        EXPECT_EQ(texts[2], OperatorText(security_text::user_name_invalid, device_text_args(r)).render());
        EXPECT_EQ(texts.back(), parameter_text::bad_credentials);
        // The two login answers come from a single prompt, because the dialog stays open after
        // refusing the 20-character name; that prompt was pre-filled with the record's user name.
        ASSERT_EQ(op.ftp_login.prompts.size(), 1u);
        EXPECT_EQ(bounded_text(op.ftp_login.prompts[0].device.user_name, sizeof r.user_name), kUser);
    }
}

// The user name and password are set only in this process's environment, not on the command line;
// the second run changes just the password to see the CLI fail with the login error on stderr.
TEST_F(Parameter, CommandLineTakesTheCredentialsFromTheEnvironment) {
    ::setenv("NODEWEAVE_FTP_USER", kUser, 1);
    ::setenv("NODEWEAVE_FTP_PASSWORD", kPassword, 1);
    const ProcessResult ok =
        run_process({cli_path(), "parameter", "--device", kServerAddress, "--file", file_.string(), "--yes",
                     "--catalog", std::string(NODEWEAVE_SOURCE_DIR) + "/data/Portlyn.ini"});
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    EXPECT_NE(ok.out.find("has been downloaded"), std::string::npos) << ok.out << ok.err;
    // The CLI's upload lands at the same path as in the first test and must match byte for byte.
    EXPECT_TRUE(read_all(dir_ / "server" / "home" / file_.filename()) == read_all(file_));
    ::setenv("NODEWEAVE_FTP_PASSWORD", "wrong", 1);
    const ProcessResult refused =
        run_process({cli_path(), "parameter", "--device", kServerAddress, "--file", file_.string(), "--yes",
                     "--catalog", std::string(NODEWEAVE_SOURCE_DIR) + "/data/Portlyn.ini"});
    EXPECT_NE(refused.exit_code, 0);
    EXPECT_NE(refused.err.find("Username or password error!"), std::string::npos) << refused.err;
    ::unsetenv("NODEWEAVE_FTP_USER");
    ::unsetenv("NODEWEAVE_FTP_PASSWORD");
}

// The Telnet fix-up before a firmware download: the daemon file goes to /usr/sbin/in.telnetd with
// the device's credentials, then the download goes on; a refused login or a missing daemon file
// skips the device with its message.
TEST_F(Parameter, TelnetFixupComesBeforeTheDownload) {
    constexpr const char* kQuilla = "198.18.12.33";
    // A second server bound to this device's address, with its own folder and login, so the fix-up
    // goes to a server other than the fixture's.
    FtpServer quilla_server(dir_ / "quilla", kQuilla, "admin", "fixpw");
    ASSERT_TRUE(quilla_server.ready());
    const fs::path tools = dir_ / "tools";
    fs::create_directories(tools);
    { std::ofstream(tools / kTelnetDaemonFile) << "#!/bin/sh\n# replacement daemon\n"; }
    // One data record and the end record.
    const fs::path hex = dir_ / "Quilla_V4.16.hex";
    { std::ofstream(hex) << ":0400000001020304F2\n:00000001FF\n"; }
    // The record already holds the device's credentials and logged_in = 1; only the password
    // changes between cases, and the fix-up logs in with it.
    const auto quilla = [&](const char* password) {
        DeviceRecord r{};
        put_bounded_text(r.model, sizeof r.model, "Quilla");
        r.ip = *parse_ipv4(kQuilla);
        r.protocol_level = 1;
        put_bounded_text(r.ap_info, sizeof r.ap_info, "Serial Server V4.15");
        put_bounded_text(r.user_name, sizeof r.user_name, "admin");
        put_bounded_text(r.password, sizeof r.password, password);
        r.logged_in = 1;
        return r;
    };
    struct Case {
        const char* name;
        const char* password;
        fs::path places;
        Outcome outcome;
        std::string message_start; // of the last message
    };
    // dir_/empty is never created, so the daemon file cannot be found there; message_start is
    // matched as a prefix of the last message.
    const Case cases[] = {
        {"refused login", "bad", tools, Outcome::skipped, parameter_text::bad_credentials},
        {"no daemon file", "fixpw", dir_ / "empty", Outcome::skipped,
         "The Telnet daemon file \"in.telnetd\""},
        {"replaced", "fixpw", tools, Outcome::done, "The device (Quilla, IP:198.18.12.33) has been upgraded"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DeviceRecord r = quilla(k.password);
        ScriptedOperator op;
        MarkerWorkstation ws;
        CommandContext c(op, ws);
        c.forms = op.forms;
        c.selection.selected = {&r};
        c.selection.first = &r;
        FirmwareRequest request;
        request.file = hex;
        // The list of folders that are searched for the daemon file.
        request.fixup.places = {k.places};
        std::vector<FirmwareDeviceResult> results;
        download_firmware(c, request, &results);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].outcome, k.outcome) << results[0].error;
        ASSERT_FALSE(op.texts().empty());
        // rfind with position 0 returns 0 only when the message starts with message_start.
        EXPECT_EQ(op.texts().back().rfind(k.message_start, 0), 0u) << op.texts().back();
    }
    // Checked after all cases; of the three, only "replaced" goes past the fix-up, so the file
    // under home/usr/sbin must match the tools copy.
    EXPECT_TRUE(read_all(dir_ / "quilla" / "home" / "usr" / "sbin" / kTelnetDaemonFile) ==
                read_all(tools / kTelnetDaemonFile));
}

} // namespace
} // namespace nw::testing
