// The Linkora commands: the selection and marker checks with their texts, the WPS question,
// credentials for devices not logged in, the operation area kept in the settings, and the two
// datagrams that go out.
#include "commands/linkora.h"
#include "common/fixed_text.h"
#include "platform/profile_store.h"
#include "scripted_operator.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace nw;

namespace {

// Workstation double that keeps every packet sent and counts pause against resume. Every send
// succeeds, has_endpoint is always true, and now and requester both return 0.
class SendingWorkstation : public Workstation {
  public:
    // Holds copies of the packets in send order, so tests can read the bytes of the first and
    // second datagram.
    std::vector<ManagementPacket> sent;
    int depth = 0;
    bool has_endpoint() override { return true; }
    bool send(const ManagementPacket& p) override {
        sent.push_back(p);
        return true;
    }
    std::uint32_t now() override { return 0; }
    Ipv4 requester() override { return 0; }
    void set_marker(DeviceRecord&, std::string_view, bool) override {}
    // pause adds one and resume takes one away, so depth back at 0 after a command shows that each
    // pause was matched by a resume.
    void pause(bool) override { ++depth; }
    void resume() override { --depth; }
    void resume_receiving() override {}
};

// Form double for the operation area question. An empty answer stands for the operator cancelling,
// and shown_current records the area offered as the current one on each ask.
class AreaForm : public Form<OperationAreaPrompt> {
  public:
    std::optional<int> answer;
    std::vector<int> shown_current;
    std::optional<int> ask(const OperationAreaPrompt& p) override {
        shown_current.push_back(p.current);
        return answer;
    }
};

// Builds a record whose MAC differs only in its last byte. The user name, password and logged_in
// flag are filled only when logged_in is true. Otherwise the command must ask for credentials. The
// address is dereferenced after parsing, so it must be a valid dotted address.
DeviceRecord wireless(const char* address, std::uint8_t last, const char* ap_info, bool logged_in) {
    DeviceRecord r;
    r.ip = *parse_ipv4(address);
    // With last = 0x11 the last three bytes are 00 03 11. The expected network name 000311WDS in
    // the WDS test matches them in hex.
    r.mac = {0x02, 0x4E, 0x57, 0x00, 0x03, last};
    put_bounded_text(r.ap_info, sizeof r.ap_info, ap_info);
    if (logged_in) {
        put_bounded_text(r.user_name, sizeof r.user_name, "admin");
        put_bounded_text(r.password, sizeof r.password, "stored");
        r.logged_in = 1;
    }
    return r;
}

// Each test gets a fresh operator, workstation, context and form. The profile file name carries
// the process id, so runs in separate processes use separate files. TearDown deletes the file.
struct LinkoraFixture : ::testing::Test {
    nw::testing::ScriptedOperator op;
    SendingWorkstation workstation;
    CommandContext c{op, workstation};
    AreaForm area;
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("nw-linkora-" + std::to_string(::getpid()) + ".ini");
    ProfileStore store{file};
    void SetUp() override {
        // The operator's forms are copied first and the area form is provided afterwards. In the
        // other order the copy would replace the area form.
        c.forms = op.forms;
        c.forms.provide<OperationAreaPrompt>(area);
        c.profile = &store;
    }
    void TearDown() override { std::filesystem::remove(file); }
    // Keeps first pointing at the first selected row, or at null for an empty selection, as the
    // command reads both.
    void select(std::vector<DeviceRecord*> rows) {
        c.selection.selected = rows;
        c.selection.first = rows.empty() ? nullptr : rows[0];
    }
    // Keeps only entries of kind message, so questions such as the WPS one do not appear in the
    // comparisons.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& s : op.shown)
            if (s.kind == "message") out.push_back(s.format);
        return out;
    }
};

// Each refusal must return invalid and show exactly its one text. The two records with the same
// marker text refused for unlink show that a plain pair is not accepted as linked.
TEST_F(LinkoraFixture, RefusalsSendNothing) {
    DeviceRecord ap = wireless("198.18.3.1", 1, "^-^AW", true),
                 ap2 = wireless("198.18.3.2", 2, "^-^AW", true), wired = wireless("198.18.3.3", 3, "", true);
    struct Case {
        const char* what;
        std::vector<DeviceRecord*> rows;
        PairingOperation operation;
        const char* text;
    };
    const Case cases[] = {
        {"one device", {&ap}, PairingOperation::link, linkora_text::two_devices},
        {"three devices", {&ap, &ap2, &wired}, PairingOperation::link, linkora_text::two_devices},
        {"a device without wireless markers",
         {&ap, &wired},
         PairingOperation::link,
         linkora_text::invalid_pair},
        {"unlinking a pair that is not linked",
         {&ap, &ap2},
         PairingOperation::unlink,
         linkora_text::unlink_only},
    };
    for (const Case& k : cases) {
        // Clearing before each case makes messages() hold only that case's output.
        op.shown.clear();
        select(k.rows);
        EXPECT_EQ(linkora(c, k.operation).report.outcome, Outcome::invalid) << k.what;
        EXPECT_EQ(messages(), std::vector<std::string>{k.text}) << k.what;
    }
    // An access point with a station asks first; No sends nothing.
    DeviceRecord sta = wireless("198.18.3.4", 4, "^-^SW", true);
    // The records named ap and sta carry different marker texts. Here that pairing raises a yes/no
    // question instead of a refusal.
    select({&ap, &sta});
    // The queued false answers the question with No, so the command stops before pausing or
    // sending and depth stays 0.
    op.answers.push_back(false);
    EXPECT_EQ(linkora(c, PairingOperation::link).report.outcome, Outcome::cancelled);
    EXPECT_EQ(op.shown.back().format, linkora_text::ap_mode_question);
    EXPECT_TRUE(workstation.sent.empty());
    EXPECT_EQ(workstation.depth, 0);
}

// Only ap is not logged in, so exactly one login prompt is answered. The second device uses its
// stored credentials.
TEST_F(LinkoraFixture, WdsAsksForCredentialsAndTheAreaThenSendsBoth) {
    DeviceRecord ap = wireless("198.18.3.1", 0x11, "^-^AW", false),
                 ap2 = wireless("198.18.3.2", 0x22, "^-^AW", true);
    select({&ap, &ap2});
    op.login.answers.push_back({"admin", "typed", false});
    area.answer = 2;
    (void)store.write_int("Linkora", "OPERATIONAREA", 1);
    const LinkoraResult r = linkora(c, PairingOperation::link);
    EXPECT_EQ(r.report.outcome, Outcome::done);
    EXPECT_EQ(area.shown_current, std::vector<int>{1});
    EXPECT_EQ(store.get_int("Linkora", "OPERATIONAREA", -1), 2);
    EXPECT_EQ(r.network, "000311WDS");
    ASSERT_EQ(workstation.sent.size(), 2u);
    const auto& a = workstation.sent[0].bytes;
    const auto& b = workstation.sent[1].bytes;
    // Byte 109 is the only field checked to differ between the two packets, 10 in the first and 11
    // in the second.
    EXPECT_EQ(a[109], 10);
    EXPECT_EQ(b[109], 11);
    // The area chosen in the prompt, 2, appears at byte 192 of the first packet.
    EXPECT_EQ(a[192], 2);
    // The credentials typed for the first, the stored ones for the second.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a[71]), 11), "admin typed");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[71]), 12), "admin stored");
    // The text from byte 150 runs to its NUL and must equal the key the command reports.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&a[150])), r.key);
    EXPECT_EQ(messages().back(), linkora_text::wds_started);
    // The final shown entry carries the formatted text, which names the new network.
    EXPECT_NE(op.shown.back().text.find("New SSID will be 000311WDS."), std::string::npos);
    EXPECT_EQ(workstation.depth, 0);

    // Cancelling the credentials or the area sends nothing more.
    ap.logged_in = 0;
    workstation.sent.clear();
    EXPECT_EQ(linkora(c, PairingOperation::link).report.outcome, Outcome::cancelled);
    op.login.answers.push_back({"admin", "typed", false});
    // This time the login is answered but the area form returns nothing, so the cancel comes from
    // the area step.
    area.answer.reset();
    EXPECT_EQ(linkora(c, PairingOperation::link).report.outcome, Outcome::cancelled);
    EXPECT_TRUE(workstation.sent.empty());
}

// Two records with the station marker text take the ad hoc path. That path sends two packets with
// 5 at byte 109 and never asks for an area.
TEST_F(LinkoraFixture, AdHocWpsAndUnlink) {
    DeviceRecord s1 = wireless("198.18.3.3", 0x33, "^-^SW", true),
                 s2 = wireless("198.18.3.4", 0x44, "^-^SW", true);
    select({&s1, &s2});
    EXPECT_EQ(linkora(c, PairingOperation::link).report.outcome, Outcome::done);
    ASSERT_EQ(workstation.sent.size(), 2u);
    EXPECT_EQ(workstation.sent[0].bytes[109], 5);
    EXPECT_EQ(messages().back(), linkora_text::ad_hoc_started);
    EXPECT_TRUE(area.shown_current.empty());

    DeviceRecord ap = wireless("198.18.3.1", 0x11, "^-^AW", true);
    select({&s1, &ap});
    // The true answer accepts the question that a station paired with an access point raises. The
    // WPS packet then has 16 at byte 149.
    op.answers.push_back(true);
    EXPECT_EQ(linkora(c, PairingOperation::link).report.outcome, Outcome::done);
    EXPECT_EQ(workstation.sent.back().bytes[149], 16);
    EXPECT_EQ(messages().back(), linkora_text::wps_started);

    // These marker texts end in @, which the unlink path accepts. The plain texts in the refusal
    // test are refused with unlink_only.
    DeviceRecord l1 = wireless("198.18.3.5", 0x55, "^-^AW@", true),
                 l2 = wireless("198.18.3.6", 0x66, "^-^AW@", true);
    select({&l1, &l2});
    op.shown.clear();
    EXPECT_EQ(linkora(c, PairingOperation::unlink).report.outcome, Outcome::done);
    // The unlink packet carries 2 at byte 108, and the operation closes without any text.
    EXPECT_EQ(workstation.sent.back().bytes[108], 2);
    EXPECT_TRUE(op.shown.empty()); // no closing text
}

} // namespace
