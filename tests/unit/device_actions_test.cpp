// Locate, reboot and erase: what each sends, to which devices, with whose credentials, and what
// the operator is shown; and that no password reaches a diagnostic log.
#include "commands/device_actions.h"

#include "recording_command_host.h"
#include "scripted_operator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace nw {
namespace {

using testing::ScriptedOperator;

// Reads the text at pkt::credentials up to its first NUL, bounded by the end of the packet so an
// unterminated field cannot run past it; the tests expect "admin", a space, then the password.
std::string credentials(const ManagementPacket& p) {
    return std::string(reinterpret_cast<const char*>(&p.bytes[pkt::credentials]),
                       strnlen(reinterpret_cast<const char*>(&p.bytes[pkt::credentials]), kPacketSize - pkt::credentials));
}

// Three devices in rows 0, 1, 2 (MACs ending 1, 2, 3).
class DeviceActions : public ::testing::Test {
protected:
    testing::RecordingCommandHost host;
    ScriptedOperator op;

    // Rows 0, 1 and 2 get MACs ending 1, 2 and 3, so the byte at pkt::mac + 5 of a sent packet
    // names its target: 2 means row 1.
    void SetUp() override {
        host.add(testing::make_device("NS-2104", "198.18.1.10", 1));
        host.add(testing::make_device("NS-1101", "198.18.1.11", 2));
        host.add(testing::make_device("ZEMA-4000", "198.18.1.20", 3));
    }
    // A focused row of -1 with no selected rows is the "nothing chosen" case that the Edges tests
    // rely on.
    void select(int focused, std::vector<int> rows) {
        host.focused_row = focused;
        host.selected_rows = std::move(rows);
    }
    // Queues one login-dialog answer: user "admin", the password, and whether it applies to every
    // selected device. With no answer queued, the dialog counts as cancelled, as the
    // reboot-cancelled test shows.
    void authorize_with(const char* password, bool all = false) { op.login.answers.push_back({"admin", password, all}); }
};

// Turning locate on sends one OP_LOCATE to the MAC ending 2, stamps the row with the current clock
// and adds its marker. Turning it off clears the stamp back to kNotLocating and drops the marker
// without sending.
TEST_F(DeviceActions, LocateTogglesWithItsMarkerAndSendsOnlyWhenTurnedOn) {
    select(1, {1});
    EXPECT_EQ(toggle_locate(host), LocateOutcome::started);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].op(), OP_LOCATE);
    EXPECT_EQ(host.sent[0].bytes[pkt::mac + 5], 2);
    EXPECT_EQ(host.at(1).locate_tick, host.clock);
    EXPECT_EQ(host.markers, std::vector<std::string>{"+< row 1"});

    host.clock += 500;
    EXPECT_EQ(toggle_locate(host), LocateOutcome::stopped);
    EXPECT_EQ(host.sent.size(), 1u) << "turning it off sends nothing";
    EXPECT_EQ(host.at(1).locate_tick, kNotLocating);
    EXPECT_EQ(host.markers, (std::vector<std::string>{"+< row 1", "-< row 1"}));
    // balanced() holds when discovery and tips are left as they were; every test checks it after
    // each way out.
    EXPECT_TRUE(host.balanced());
    EXPECT_TRUE(op.shown.empty());
}

// With no focused row, or with no endpoint, nothing happens, and the second case records no events
// at all.
TEST_F(DeviceActions, LocateEdges) {
    select(-1, {});
    EXPECT_EQ(toggle_locate(host), LocateOutcome::nothing);
    select(0, {0});
    host.endpoint = false;
    EXPECT_EQ(toggle_locate(host), LocateOutcome::nothing);
    EXPECT_TRUE(host.events.empty());
    host.endpoint = true;
    // The one tick value that means "not located" does not swallow a request sent at that tick.
    host.clock = kNotLocating;
    // failing_sends holds send indices that fail; {0} fails the first. The outcome is then
    // started_not_sent, yet the row is still stamped as locating.
    host.failing_sends = {0};
    EXPECT_EQ(toggle_locate(host), LocateOutcome::started_not_sent);
    EXPECT_NE(host.at(0).locate_tick, kNotLocating);
}

// The focused row 1 goes first, then rows 0 and 2 in table order. Row 0 is logged in and not
// focused, so it keeps "alpha"; the focused row and the row that is not logged in get the typed
// password. One prompt covers all three, showing the focused IP and a count of 3.
TEST_F(DeviceActions, RebootOfThreeSendsTheFocusedFirstEachWithItsOwnCredentials) {
    testing::log_in(host.at(0), "alpha");  // keeps its own password
    testing::log_in(host.at(1), "bravo");  // focused: asked anyway, the typed password goes
    select(1, {0, 1, 2});                  // row 2 is not logged in: the typed password goes
    authorize_with("typed", true);
    std::size_t shown_at_first_send = 0;
    // Records how many dialogs had been shown when the first request went out, so the test can
    // prove the restart notice came before it.
    host.on_send = [&] {
        if (host.sent.size() == 1) shown_at_first_send = op.shown.size();
    };

    const Report report = reboot(host, op);
    EXPECT_EQ(report.outcome, Outcome::done);
    ASSERT_EQ(op.login.prompts.size(), 1u);
    EXPECT_TRUE(op.login.prompts[0].authorize);
    EXPECT_EQ(op.login.prompts[0].selected_count, 3);
    EXPECT_EQ(op.login.prompts[0].ip, "198.18.1.11");

    ASSERT_EQ(host.sent.size(), 3u);
    const std::pair<std::uint8_t, const char*> expected[] = {{2, "admin typed"}, {1, "admin alpha"}, {3, "admin typed"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host.sent[i].op(), OP_REBOOT);
        EXPECT_EQ(host.sent[i].bytes[pkt::mac + 5], expected[i].first);
        EXPECT_EQ(credentials(host.sent[i]), expected[i].second);
        EXPECT_EQ(report.devices[i].record, &host.at(expected[i].first - 1));
        EXPECT_EQ(report.devices[i].outcome, Outcome::done);
    }
    for (int row = 0; row < 3; ++row) EXPECT_EQ(host.at(row).missed_cycles, 3);
    // The notice comes before the first request, once.
    EXPECT_EQ(op.texts(), std::vector<std::string>{udp_text::restart_notice});
    EXPECT_EQ(shown_at_first_send, op.shown.size());
    // Nothing in the table learnt a password.
    EXPECT_STREQ(host.at(1).password, "bravo");
    EXPECT_EQ(host.at(2).logged_in, 0);
    EXPECT_TRUE(host.balanced());
}

// Without apply-to-all, only the focused row 0 is sent to, and it gets the typed password even
// though it is logged in; row 1 is left untouched.
TEST_F(DeviceActions, RebootWithoutApplyToAllSendsOnlyTheFocusedOne) {
    testing::log_in(host.at(0), "alpha");
    select(0, {0, 1, 2});
    authorize_with("typed", false);
    const Report report = reboot(host, op);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(credentials(host.sent[0]), "admin typed") << "a logged-in device is asked all the same";
    EXPECT_EQ(report.devices.size(), 1u);
    EXPECT_EQ(host.at(1).missed_cycles, 0);
}

// With focus on row 0 the order is 0, 1, 2, so the failing send is row 1. The run continues, the
// overall outcome is not_sent, and the failure text names the model and the IP.
TEST_F(DeviceActions, RebootGoesOnPastARequestThatFailsAndReportsIt) {
    select(0, {0, 1, 2});
    authorize_with("typed", true);
    host.failing_sends = {1};
    const Report report = reboot(host, op);
    EXPECT_EQ(report.outcome, Outcome::not_sent);
    ASSERT_EQ(host.sent.size(), 3u);
    ASSERT_EQ(report.devices.size(), 3u);
    EXPECT_EQ(report.devices[0].outcome, Outcome::done);
    EXPECT_EQ(report.devices[1].outcome, Outcome::not_sent);
    EXPECT_EQ(report.devices[2].outcome, Outcome::done);
    EXPECT_EQ(host.at(1).missed_cycles, 0) << "a device that got nothing keeps its entry";
    EXPECT_EQ(op.texts(), (std::vector<std::string>{udp_text::restart_notice,
                                                    "The request could not be sent to the device (NS-1101, 198.18.1.11)."}));
}

// An empty answer queue cancels after one prompt. No focus, or no endpoint, returns nothing before
// any prompt, so the prompt count stays 1.
TEST_F(DeviceActions, RebootCancelledOrWithoutDeviceSendsNothing) {
    select(0, {0});
    EXPECT_EQ(reboot(host, op).outcome, Outcome::cancelled);
    EXPECT_EQ(op.login.prompts.size(), 1u);
    select(-1, {});
    EXPECT_EQ(reboot(host, op).outcome, Outcome::nothing);
    select(0, {0});
    host.endpoint = false;
    authorize_with("typed");
    EXPECT_EQ(reboot(host, op).outcome, Outcome::nothing);
    EXPECT_EQ(op.login.prompts.size(), 1u);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(op.texts().empty());
    EXPECT_TRUE(host.balanced());
}

// send_reboot works on a copy. The first call has no queued answer and is cancelled; the second
// uses "typed" with a count of 1; once the copy is logged in, "own" goes without a third prompt.
TEST_F(DeviceActions, SendRebootAsksOnlyWhenTheCopyIsNotLoggedIn) {
    DeviceRecord copy = host.at(0);
    EXPECT_EQ(send_reboot(host, op, copy), Outcome::cancelled);
    authorize_with("typed");
    EXPECT_EQ(send_reboot(host, op, copy), Outcome::done);
    EXPECT_EQ(op.login.prompts.back().selected_count, 1);
    testing::log_in(copy, "own");
    EXPECT_EQ(send_reboot(host, op, copy), Outcome::done);
    EXPECT_EQ(op.login.prompts.size(), 2u);
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(credentials(host.sent[0]), "admin typed");
    EXPECT_EQ(credentials(host.sent[1]), "admin own");
    EXPECT_TRUE(host.balanced());
}

// Dialogs come in a fixed order: the ok_cancel warning with the specific-models text, then the
// erase confirmation, then login unless the row is logged in, then the erasing-flash dialog only
// after a request is sent.
TEST_F(DeviceActions, ErasePaths) {
    struct Case {
        const char* what;
        bool warning_ok;
        bool confirm;
        bool logged_in;
        bool login_ok;
        std::vector<std::string> dialogs; // kinds shown, in order
        std::size_t requests;
    } cases[] = {
        {"warning cancelled", false, true, false, true, {"ok_cancel"}, 0},
        {"Quit", true, false, false, true, {"ok_cancel", "erase_confirm"}, 0},
        {"login cancelled", true, true, false, false, {"ok_cancel", "erase_confirm", "login"}, 0},
        {"erased after Authorize", true, true, false, true, {"ok_cancel", "erase_confirm", "login", "erasing_flash"}, 1},
        {"logged in: no login dialog", true, true, true, true, {"ok_cancel", "erase_confirm", "erasing_flash"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replacing the operator and clearing row 2's state keeps each case's answers and shown
        // dialogs from leaking into the next.
        ScriptedOperator fresh;
        op = fresh;
        host.sent.clear();
        host.events.clear();
        host.at(2).missed_cycles = 0;
        host.at(2).logged_in = 0;
        if (c.logged_in) testing::log_in(host.at(2), "stored");
        select(2, {2});
        op.answers.push_back(c.warning_ok);
        op.erase_confirm.answers.push_back(c.confirm);
        if (c.login_ok) authorize_with("typed");
        erase(host, op);
        std::vector<std::string> kinds;
        for (const auto& s : op.shown) kinds.push_back(s.kind);
        EXPECT_EQ(kinds, c.dialogs);
        ASSERT_FALSE(op.shown.empty());
        EXPECT_EQ(op.shown[0].text, erase_text::specific_models);
        ASSERT_EQ(host.sent.size(), c.requests);
        EXPECT_EQ(host.at(2).missed_cycles, c.requests ? 3 : 0);
        if (c.requests) {
            EXPECT_EQ(host.sent[0].op(), OP_ERASE);
            EXPECT_EQ(host.sent[0].bytes[pkt::mac + 5], 3);
            EXPECT_EQ(credentials(host.sent[0]), c.logged_in ? "admin stored" : "admin typed");
        }
        // Quit and every other way out leave discovery and tips as they were.
        EXPECT_TRUE(host.balanced());
    }
}

// When the send fails, no erasing-flash dialog appears and the last text is the could-not-send
// message.
TEST_F(DeviceActions, EraseThatDidNotGoOutShowsNoProgress) {
    select(0, {0});
    op.answers.push_back(true);
    op.erase_confirm.answers.push_back(true);
    authorize_with("typed");
    host.failing_sends = {0};
    EXPECT_EQ(erase(host, op), Outcome::not_sent);
    EXPECT_EQ(op.erasing_flash_shown(), 0);
    EXPECT_EQ(op.texts().back(), "The request could not be sent to the device (NS-2104, 198.18.1.10).");
}

// mask_credentials overwrites bytes from pkt::credentials up to each case's end with '*'. Reboot
// and erase mask up to byte 112, while a network set stops at pkt::host_name so the host name
// survives. A search packet, and a buffer given as only 299 bytes, are left unchanged.
TEST(CredentialMask, DiagnosticCopiesHideCredentialsOnly) {
    DeviceRecord r = testing::make_device("NS-2104", "198.18.1.10", 1);
    testing::log_in(r, "fifteen-chars-x");
    std::strcpy(r.host_name, "host-name-16chr");
    struct Case {
        ManagementPacket packet;
        std::size_t end; // first byte after the masked area
    } cases[] = {{build_reboot(r), 112}, {build_erase(r), 112}, {build_network_set(r, false, 0), pkt::host_name}};
    for (auto& c : cases) {
        SCOPED_TRACE(int(c.packet.op()));
        ManagementPacket shown = c.packet;
        mask_credentials(shown.bytes.data(), shown.bytes.size());
        for (std::size_t i = 0; i < kPacketSize; ++i) {
            const bool masked = i >= pkt::credentials && i < c.end;
            EXPECT_EQ(shown.bytes[i], masked ? '*' : c.packet.bytes[i]) << i;
        }
    }
    ManagementPacket search = build_search(make_ipv4(198, 18, 0, 1));
    const ManagementPacket before = search;
    mask_credentials(search.bytes.data(), search.bytes.size());
    EXPECT_EQ(search.bytes, before.bytes);
    ManagementPacket short_reboot = build_reboot(r);
    mask_credentials(short_reboot.bytes.data(), 299); // not a datagram of this protocol
    EXPECT_EQ(short_reboot.bytes, build_reboot(r).bytes);
}

} // namespace
} // namespace nw
