// Login, logout and change password against the simulated fleet in the private test network.
#include "testnet_env.h"

#include "commands/login_commands.h"
#include "discovery/device_list_markers.h"
#include "discovery/discovery_service.h"
#include "discovery/event_queue.h"
#include "platform/profile_store.h"
#include "scripted_operator.h"
#include "marker_workstation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cstring>
#include <map>
#include <unistd.h>

namespace nw::testing {
namespace {

// Fixture for the security commands: before each test a broadcast discovery runs for 700 ms to
// fill table_ from the fleet's replies and is then stopped, so the tests work on records the
// simulated devices reported; the login profile is a temporary INI file that exists only for one
// test.
class Security : public ::testing::Test {
protected:
    void SetUp() override {
        if (!in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
        // The process id keeps concurrent test processes apart, and removing the file first means
        // no CurrentLoginPassword entry left from an earlier run can pass the "none" checks below.
        profile_path_ = std::filesystem::temp_directory_path() / ("nw-security-" + std::to_string(::getpid()) + ".ini");
        std::filesystem::remove(profile_path_);
        profile_ = std::make_unique<ProfileStore>(profile_path_);
        // table_, settings_, observer_ and events_ are declared before discovery_, so as members
        // they are destroyed after it; TearDown also resets discovery_ first.
        discovery_ = std::make_unique<DiscoveryService>(table_, settings_, observer_, events_);
        ASSERT_TRUE(discovery_->start());
        // Replies are handled for 700 ms and discovery is then stopped, so no late reply changes
        // the table while a test edits its records.
        events_.dispatch_until(*discovery_, std::chrono::steady_clock::now() + std::chrono::milliseconds(700));
        discovery_->stop();
        // The simulated fleet must have answered with more than ten devices, or the devices the
        // tests look up may be missing.
        ASSERT_GT(table_.count(), 10);
    }
    void TearDown() override {
        discovery_.reset();
        profile_.reset();
        std::filesystem::remove(profile_path_);
    }

    // Finds a row by address and model; when none matches it records a non-fatal failure and
    // returns nullptr, so each caller asserts on the result.
    DeviceRecord* device(const char* ip, const char* model) {
        for (int row = 0; row < table_.count(); ++row) {
            DeviceRecord* r = table_.get_item(row, true);
            if (format_ipv4(r->ip) == ip && std::string(r->model) == model) return r;
        }
        ADD_FAILURE() << "no " << model << " at " << ip;
        return nullptr;
    }

    // Each call makes a context that uses a 1000 ms reply wait and the fixture's profile, and it
    // re-points the workstation's marker hook at markers_; a marker switched off is stored as an
    // empty string, which is different from a record that never got a marker.
    CommandContext context(ScriptedOperator& op) {
        CommandContext c(op, workstation_);
        c.forms = op.forms;
        c.profile = profile_.get();
        c.search_type = SearchType::broadcast;
        c.exchange.timings.reply_wait_ms = 1000;
        workstation_.on_marker = [this](DeviceRecord& r, std::string_view m, bool on) {
            markers_[&r] = on ? std::string(m) : std::string();
        };
        return c;
    }

    // A login answer for user "admin" with the given password; the flag is passed as true in the
    // tests that log in several devices with one answer.
    static LoginAnswer password(const char* p, bool all = false) { return {"admin", p, all}; }
    // Expected operator texts are rendered from the same format and the device's arguments, so
    // tests compare the exact strings.
    static std::string text(const char* format, const DeviceRecord& r) {
        return OperatorText{format, device_text_args(r)}.render();
    }

    DeviceTable table_;
    DiscoverySettings settings_;
    DiscoveryObserver observer_;
    EventQueue events_;
    std::unique_ptr<DiscoveryService> discovery_;
    std::filesystem::path profile_path_;
    std::unique_ptr<ProfileStore> profile_;
    std::map<const DeviceRecord*, std::string> markers_;
    testing::MarkerWorkstation workstation_;
};

// A wrong password leaves the device logged out and writes no profile entry, shown by the "none"
// default coming back; the right password then logs in, sets the "+ " marker and stores the
// password under CurrentLoginPassword keyed by address.
TEST_F(Security, SingleLoginAcceptedAndRefused) {
    DeviceRecord* zema = device("198.18.1.20", "ZEMA-4000");
    ASSERT_TRUE(zema);
    {
        ScriptedOperator op;
        op.login.answers = {password("wrong")};
        CommandContext c = context(op);
        login({{zema}, zema}, c);
        EXPECT_FALSE(zema->logged_in);
        ASSERT_EQ(op.texts().size(), 1u);
        EXPECT_EQ(op.texts()[0], text(security_text::login_failed, *zema));
        EXPECT_EQ(profile_->get_string("CurrentLoginPassword", "198.18.1.20", "none"), "none");
    }
    {
        ScriptedOperator op;
        op.login.answers = {password("zema4000")};
        CommandContext c = context(op);
        login({{zema}, zema}, c);
        ASSERT_EQ(op.login.prompts.size(), 1u);
        EXPECT_FALSE(op.login.prompts[0].authorize);
        EXPECT_EQ(op.login.prompts[0].user_name, "admin");
        EXPECT_TRUE(zema->logged_in);
        EXPECT_STREQ(zema->password, "zema4000");
        EXPECT_EQ(markers_[zema], "+ ");
        ASSERT_EQ(op.texts().size(), 1u);
        EXPECT_EQ(op.texts()[0], text(security_text::login_ok, *zema));
        EXPECT_EQ(profile_->get_string("CurrentLoginPassword", "198.18.1.20", ""), "zema4000");
    }
}

// The refusal happens before any login form, so the prepared answer is never used and no prompt is
// recorded.
TEST_F(Security, DeviceWithoutSerialPortsIsRefusedBeforeTheDialog) {
    DeviceRecord* probe = device("198.18.1.70", "NS-1100");
    ASSERT_TRUE(probe);
    ScriptedOperator op;
    op.login.answers = {password("")};
    CommandContext c = context(op);
    login({{probe}, probe}, c);
    EXPECT_TRUE(op.login.prompts.empty());
    ASSERT_EQ(op.texts().size(), 1u);
    EXPECT_EQ(op.texts()[0], text(security_text::not_supported, *probe));
}

TEST_F(Security, MultiDeviceLoginSkipsTheLoggedInAndWritesNoProfileEntry) {
    DeviceRecord* a = device("198.18.1.10", "NS-2104");
    DeviceRecord* b = device("198.18.1.11", "NS-1101");
    DeviceRecord* lu = device("198.18.1.30", "Lu1234");
    DeviceRecord* none = device("198.18.1.70", "NS-1100");
    ASSERT_TRUE(a && b && lu && none);
    // A device that is already logged in gets no text and no marker.
    b->logged_in = 1; // already logged in: no word about it
    ScriptedOperator op;
    op.login.answers = {password("", true)};
    CommandContext c = context(op);
    login({{a, b, lu, none}, a}, c);
    EXPECT_TRUE(a->logged_in);
    EXPECT_TRUE(lu->logged_in);
    EXPECT_FALSE(none->logged_in);
    EXPECT_EQ(markers_[a], "+ ");
    EXPECT_EQ(markers_.count(b), 0u);
    // The texts follow the selection order with b left out, and the unsupported device is reported
    // in its own place.
    EXPECT_EQ(op.texts(), (std::vector<std::string>{text(security_text::login_ok, *a), text(security_text::login_ok, *lu),
                                                     text(security_text::not_supported, *none)}));
    // Logging in several devices at once stores no password in the profile, unlike the single
    // login above.
    for (const char* ip : {"198.18.1.10", "198.18.1.30"})
        EXPECT_EQ(profile_->get_string("CurrentLoginPassword", ip, "none"), "none");
}

// Whichever of two devices at one address answered would be logged in and the other row marked:
// a device whose address another listed device shares is left alone, with a word, before any
// form or connection.
TEST_F(Security, DevicesSharingAnAddressAreLeftAlone) {
    DeviceRecord* a = device("198.18.1.10", "NS-2104");
    DeviceRecord* b = device("198.18.1.11", "NS-1101");
    DeviceRecord* lu = device("198.18.1.30", "Lu1234");
    ASSERT_TRUE(a && b && lu);
    // dup_ip is set by hand to stand for a second device answering at b's address.
    b->dup_ip = 1;
    // The shared-address text takes the four octets of b's address as separate arguments.
    const std::string shared_b = OperatorText(CommandContext::kSharedAddress, {"198", "18", "1", "11"}).render();
    {
        ScriptedOperator op;
        op.login.answers = {password("")};
        CommandContext c = context(op);
        const Report report = login({{b}, b}, c);
        EXPECT_TRUE(op.login.prompts.empty());
        EXPECT_EQ(op.texts(), std::vector<std::string>{shared_b});
        EXPECT_FALSE(b->logged_in);
        EXPECT_EQ(report.outcome, Outcome::skipped);
    }
    {
        ScriptedOperator op;
        op.login.answers = {password("", true)};
        CommandContext c = context(op);
        login({{a, b, lu}, a}, c);
        EXPECT_TRUE(a->logged_in);
        EXPECT_FALSE(b->logged_in);
        EXPECT_TRUE(lu->logged_in);
        EXPECT_EQ(markers_.count(b), 0u);
        // The shared-address text comes before a's login text even though a is selected first, so
        // the address check runs over all devices before any login.
        EXPECT_EQ(op.texts(), (std::vector<std::string>{shared_b, text(security_text::login_ok, *a),
                                                         text(security_text::login_ok, *lu)}));
    }
    {
        // Even a device marked as logged in is refused the password change while its address is
        // shared, again without a form.
        b->logged_in = 1; // as if logged in before another device took its address
        ScriptedOperator op;
        op.password.answers = {PasswordAnswer{true, "", "new", false}};
        CommandContext c = context(op);
        change_password({{b}, b}, c);
        EXPECT_TRUE(op.password.prompts.empty());
        EXPECT_EQ(op.texts(), std::vector<std::string>{shared_b});
    }
}

TEST_F(Security, LogoutOfSeveralTellsEachLoggedInDevice) {
    DeviceRecord* a = device("198.18.1.10", "NS-2104");
    DeviceRecord* b = device("198.18.1.11", "NS-1101");
    DeviceRecord* c3 = device("198.18.1.12", "NS-1101");
    ASSERT_TRUE(a && b && c3);
    a->logged_in = b->logged_in = 1;
    std::strcpy(a->password, "x");
    ScriptedOperator op;
    op.logout.answers = {true};
    CommandContext c = context(op);
    logout({{a, b, c3}, a}, c);
    EXPECT_FALSE(a->logged_in);
    EXPECT_FALSE(b->logged_in);
    EXPECT_STREQ(a->password, "");
    EXPECT_EQ(op.texts(), (std::vector<std::string>{text(security_text::logged_out, *a), text(security_text::logged_out, *b)}));
}

TEST_F(Security, ChangePasswordWithTheLoginPasswordThenLoginWithTheNewOne) {
    DeviceRecord* lu = device("198.18.1.31", "Lu5620-X");
    ASSERT_TRUE(lu);
    {
        ScriptedOperator op;
        op.login.answers = {password("dock-5620")};
        CommandContext c = context(op);
        login({{lu}, lu}, c);
        ASSERT_TRUE(lu->logged_in);
    }
    {
        ScriptedOperator op;
        PasswordAnswer answer;
        answer.old_is_login_password = true; // the Old Password field left at its eight blanks
        answer.new_password = "newpass1";
        op.password.answers = {answer};
        CommandContext c = context(op);
        change_password({{lu}, lu}, c);
        ASSERT_EQ(op.password.prompts.size(), 1u);
        EXPECT_EQ(op.password.prompts[0].max_new_length, 8u); // the Lu family's limit
        ASSERT_EQ(op.texts().size(), 1u);
        EXPECT_EQ(op.texts()[0], text(security_text::password_changed, *lu));
        // A successful password change logs the device out and clears its marker to an empty
        // string.
        EXPECT_FALSE(lu->logged_in);
        EXPECT_EQ(markers_[lu], "");
    }
    {
        ScriptedOperator op;
        op.login.answers = {password("newpass1")};
        CommandContext c = context(op);
        login({{lu}, lu}, c);
        EXPECT_TRUE(lu->logged_in);
    }
    {
        // Back to the fleet's password, typed as the old one this time, padded as people do.
        ScriptedOperator op;
        PasswordAnswer answer;
        answer.old_password = "newpass1";
        // The new password is eight characters, the limit that the earlier prompt reported for
        // this device.
        answer.new_password = "dock-562";
        op.password.answers = {answer};
        CommandContext c = context(op);
        change_password({{lu}, lu}, c);
        EXPECT_EQ(op.texts()[0], text(security_text::password_changed, *lu));
    }
}

// a is logged in with an empty password, b is logged in with a stored password the device will
// refuse, and the third device is not logged in at all.
TEST_F(Security, MultiDevicePasswordChangeReportsEveryDevice) {
    DeviceRecord* a = device("198.18.1.10", "NS-2104");
    DeviceRecord* b = device("198.18.1.21", "ZEMA-4200");
    DeviceRecord* out = device("198.18.1.12", "NS-1101");
    ASSERT_TRUE(a && b && out);
    a->logged_in = 1;
    b->logged_in = 1;
    std::strcpy(b->password, "not-its-password");
    ScriptedOperator op;
    PasswordAnswer answer;
    answer.old_is_login_password = true;
    answer.new_password = "";
    answer.apply_to_all = true;
    op.password.answers = {answer};
    CommandContext c = context(op);
    // The devices are selected in the order a, out, b, but the texts come as a, b, out: the device
    // that is not logged in is reported after the others.
    change_password({{a, out, b}, a}, c);
    // a: its empty password is right and stays empty; b: refused; out: not logged in, told last.
    EXPECT_EQ(op.texts(), (std::vector<std::string>{text(security_text::password_changed, *a),
                                                     text(security_text::password_not_changed, *b),
                                                     text(security_text::not_logged_in, *out)}));
    EXPECT_FALSE(a->logged_in);
    // The refused device stays logged in, while a successful change logs a out.
    EXPECT_TRUE(b->logged_in);
}

} // namespace
} // namespace nw::testing

namespace nw::testing {
namespace {

// The command line's password change: old and new password on standard input.
TEST(SecurityCli, PasswordChangeFromStandardInput) {
    if (!in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
    // The cases run in order against one device and change its real password: each successful
    // case's old password is the new one from the success before it, and the failing cases leave
    // the password as it was.
    struct Case {
        const char* input;
        int exit_code;
        const char* output; // a line standard output or error must hold
    } cases[] = {
        {"zema4000\\nabcdefghijklmnopqrstu\\n", 2, "too long"},
        {"zema4000\\n", 2, "one per line"},
        {"wrong\\nnew-zema\\n", 1, "can not change the password"},
        // A new password is held to what a login can present again: 19 bytes, not 20.
        {"zema4000\\nabcdefghijklmnopqrst\\n", 2, "too long"},
        {"zema4000\\nabcdefghijklmnopqrs\\n", 0, "password has been changed"},
        {"abcdefghijklmnopqrs\\nzema4000\\n", 0, "password has been changed"},
        {"zema4000\\nnew-zema\\n", 0, "password has been changed"},
        {"new-zema\\nzema4000\\n", 0, "password has been changed"},
    };
    // The length limit is traced on three inputs: 21 and 20 letters are refused with "too long",
    // and 19 letters ("a" to "s") are accepted.
    for (const auto& c : cases) {
        // The doubled backslashes put a literal \n into the script, which printf turns into a
        // newline; `sh -c` sets $0 to the tool path, so the path is quoted by the shell rather
        // than pasted into the script text.
        const ProcessResult r = run_process(
            {"/bin/sh", "-c", std::string("printf '") + c.input + "' | \"$0\" password --device 198.18.1.20", cli_path()});
        EXPECT_EQ(r.exit_code, c.exit_code) << c.input << r.err;
        // The expected words may appear on either stream, so both are searched together.
        EXPECT_NE((r.out + r.err).find(c.output), std::string::npos) << r.out << r.err;
        // The login runs right after the 19-byte password is set, before the next case changes it
        // back to zema4000.
        if (std::string(c.input) == "zema4000\\nabcdefghijklmnopqrs\\n") {
            // The longest password that can be set is one a login takes.
            const ProcessResult login = run_process({"/bin/sh", "-c",
                                                     "printf 'abcdefghijklmnopqrs\\n' | \"$0\" login --device "
                                                     "198.18.1.20 --password-stdin",
                                                     cli_path()});
            EXPECT_EQ(login.exit_code, 0) << login.err;
        }
    }
}

} // namespace
} // namespace nw::testing
