// The network settings command: the dialog's rules, the credentials, the probe of a new static
// address with its question, and the request it leaves on the wire.
#include "commands/network_settings.h"

#include "recording_command_host.h"
#include "scripted_operator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace nw {
namespace {

using testing::ScriptedOperator;

// Parameters come as ip, mask, gateway, host, dhcp, ip2, but the braces fill the form as ip, mask,
// gateway, dhcp, host, ip2.
NetworkForm form(const char* ip, const char* mask, const char* gateway = "0.0.0.0", const char* host = "node",
                 bool dhcp = false, const char* ip2 = "") {
    return {ip, mask, gateway, dhcp, host, ip2};
}

std::string text_at(const ManagementPacket& p, std::size_t at, std::size_t max) {
    return std::string(reinterpret_cast<const char*>(&p.bytes[at]), strnlen(reinterpret_cast<const char*>(&p.bytes[at]), max));
}

// Copies the four raw bytes, so the result compares directly with a parse_ipv4 value.
Ipv4 ip_at(const ManagementPacket& p, std::size_t at) {
    Ipv4 ip;
    std::memcpy(&ip, &p.bytes[at], 4);
    return ip;
}

TEST(NetworkForm, RulesInTheirOrder) {
    const std::string name16(16, 'h'), name17(17, 'h');
    struct Case {
        const char* what;
        NetworkForm form;
        bool two_address;
        const char* refusal; // nullptr: accepted
        NetworkField field;
    } cases[] = {
        {"host name of 16 characters", form("10.1.2.3", "255.0.0.0", "0.0.0.0", name16.c_str()), false, nullptr, NetworkField::none},
        {"host name of 17 characters, checked before the address", form("0.0.0.0", "255.0.0.0", "0.0.0.0", name17.c_str()), false,
         network_text::name_too_long, NetworkField::host_name},
        {"a network address", form("192.168.1.0", "255.255.255.0"), false, network_text::network_address, NetworkField::ip},
        {"a broadcast address", form("192.168.1.255", "255.255.255.0"), false, network_text::broadcast_address, NetworkField::ip},
        {"a host in a /8", form("10.1.2.3", "255.0.0.0"), false, nullptr, NetworkField::none},
        {"first byte 0", form("0.1.2.3", "255.0.0.0"), false, network_text::first_byte, NetworkField::ip},
        {"first byte 224", form("224.1.2.3", "255.0.0.0"), false, network_text::first_byte, NetworkField::ip},
        {"first byte 223", form("223.1.2.3", "255.255.0.0"), false, nullptr, NetworkField::none},
        {"a blank address reads 0.0.0.0", form("", "255.255.0.0"), false, network_text::first_byte, NetworkField::ip},
        {"a blank gateway reads 0.0.0.0", form("198.18.7.7", "255.255.0.0", ""), false, nullptr, NetworkField::none},
        {"an address cut short", form("198.18.7", "255.255.0.0"), false, network_text::invalid_address, NetworkField::ip},
        {"a mask that is no address", form("198.18.7.7", "255.255.0.300"), false, network_text::invalid_address, NetworkField::netmask},
        {"a gateway that is no address", form("198.18.7.7", "255.255.0.0", "1.2.3"), false, network_text::invalid_address,
         NetworkField::gateway},
        {"DHCP checks no address", form("bad", "bad", "bad", "node", true), false, nullptr, NetworkField::none},
        {"DHCP still checks the host name", form("", "", "", name17.c_str(), true), false, network_text::name_too_long,
         NetworkField::host_name},
        {"second address of the two-address form", form("198.18.1.40", "255.255.0.0", "0.0.0.0", "b", false, "198.18.2.41"), true,
         nullptr, NetworkField::none},
        {"second address cut short", form("198.18.1.40", "255.255.0.0", "0.0.0.0", "b", false, "198.18.2"), true,
         network_text::invalid_address, NetworkField::ip2},
        {"second address ignored by the one-address form", form("198.18.1.40", "255.255.0.0", "0.0.0.0", "b", false, "x"), false,
         nullptr, NetworkField::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const NetworkCheck r = check_network_form(c.form, c.two_address);
        if (c.refusal == nullptr) {
            EXPECT_FALSE(r.problem.has_value()) << r.problem->text.format;
        } else {
            ASSERT_TRUE(r.problem.has_value());
            EXPECT_EQ(r.problem->text.format, c.refusal);
            EXPECT_EQ(r.problem->field, c.field);
        }
    }
}

// network_form_of fills ip2 from extra_ips[0] when ip_count is 3 and leaves it blank when ip_count
// is 1.
TEST(NetworkForm, StartValuesAndWhatTheTwoAddressFormWrites) {
    DeviceRecord brannoc = testing::make_device("Brannoc", "198.18.1.40", 0x40);
    brannoc.ip_count = 3;
    brannoc.extra_ips[0] = *parse_ipv4("198.18.2.40");
    brannoc.extra_ips[1] = *parse_ipv4("198.18.3.40");
    brannoc.dhcp = 1;
    std::strcpy(brannoc.host_name, "brannoc-a");
    const NetworkForm start = network_form_of(brannoc);
    EXPECT_EQ(start.ip, "198.18.1.40");
    EXPECT_EQ(start.netmask, "255.255.0.0");
    EXPECT_EQ(start.gateway, "198.18.0.1");
    EXPECT_TRUE(start.dhcp);
    EXPECT_EQ(start.host_name, "brannoc-a");
    EXPECT_EQ(start.ip2, "198.18.2.40");
    brannoc.ip_count = 1;
    EXPECT_EQ(network_form_of(brannoc).ip2, "");

    DeviceRecord copy = brannoc;
    // A second address sets ip_count to 2 and stores it in extra_ips[0]. A blank second address
    // sets the count to 0.
    apply_network_values(copy, check_network_form(form("198.18.1.41", "255.255.0.0", "0.0.0.0", "b", false, "198.18.2.41"), true).values);
    EXPECT_EQ(copy.ip_count, 2);
    EXPECT_EQ(copy.extra_ips[0], *parse_ipv4("198.18.2.41"));
    apply_network_values(copy, check_network_form(form("198.18.1.41", "255.255.0.0", "0.0.0.0", "b"), true).values);
    EXPECT_EQ(copy.ip_count, 0);
    // With DHCP the further addresses stay as they were.
    copy.ip_count = 3;
    // With DHCP the address becomes 0 while ip_count keeps its earlier 3, whatever ip2 holds.
    apply_network_values(copy, check_network_form(form("", "", "", "b", true, "198.18.9.9"), true).values);
    EXPECT_EQ(copy.ip_count, 3);
    EXPECT_EQ(copy.ip, 0u);
}

// A device list with one device in it and a probe that counts its calls.
class NetworkCommand : public ::testing::Test {
protected:
    // Fake host holding the device table, the sent packets, an event log and the focused and
    // selected rows.
    testing::RecordingCommandHost host;
    ScriptedOperator op;
    std::vector<Ipv4> probed;
    // Silent by default, so the probe finds no other machine and the command goes on to send.
    EchoResult probe_result = EchoResult::silent;
    int row = -1;

    void SetUp() override {
        DeviceRecord d = testing::make_device("NS-2104", "198.18.1.10", 0x01);
        std::strcpy(d.host_name, "press-line-1");
        row = host.add(d);
        host.focused_row = row;
        host.selected_rows = {row};
    }
    Outcome run() {
        // The probe ignores its cancel flag. It records each address asked about and returns
        // probe_result.
        return network_settings(host, op, [this](Ipv4 ip, const std::atomic<bool>&) {
            probed.push_back(ip);
            return probe_result;
        });
    }
    // Queues one login answer. Each run that reaches the login prompt consumes it.
    void authorize_with(const char* password) { op.login.answers.push_back({"admin", password, false}); }
};

TEST_F(NetworkCommand, StaticAddressAsksCredentialsProbesAndBroadcastsTheRequest) {
    op.network.answers.push_back(form("198.18.7.7", "255.255.255.0", "198.18.7.1", "press-7"));
    authorize_with("secret");
    EXPECT_EQ(run(), Outcome::done);

    ASSERT_EQ(op.network.prompts.size(), 1u);
    EXPECT_EQ(op.network.prompts[0].model, "NS-2104");
    EXPECT_EQ(op.network.prompts[0].ip, "198.18.1.10");
    EXPECT_FALSE(op.network.prompts[0].two_address);
    EXPECT_EQ(op.network.prompts[0].initial.host_name, "press-line-1");
    ASSERT_EQ(op.login.prompts.size(), 1u);
    EXPECT_TRUE(op.login.prompts[0].authorize);
    EXPECT_EQ(op.login.prompts[0].selected_count, 1);
    EXPECT_EQ(probed, std::vector<Ipv4>{*parse_ipv4("198.18.7.7")});

    ASSERT_EQ(host.sent.size(), 1u);
    const ManagementPacket& p = host.sent[0];
    EXPECT_EQ(p.op(), OP_NETWORK_SET);
    EXPECT_EQ(ip_at(p, pkt::new_ip), *parse_ipv4("198.18.7.7"));
    EXPECT_EQ(ip_at(p, pkt::netmask), *parse_ipv4("255.255.255.0"));
    EXPECT_EQ(ip_at(p, pkt::gateway), *parse_ipv4("198.18.7.1"));
    EXPECT_EQ(ip_at(p, pkt::requester_ip), host.workstation);
    EXPECT_EQ(p.bytes[pkt::mac + 5], 0x01);
    EXPECT_EQ(text_at(p, pkt::credentials, 19), "admin secret");
    EXPECT_EQ(text_at(p, pkt::host_name, 16), "press-7");
    EXPECT_EQ(p.bytes[pkt::dhcp], 0);

    // Both workers paused; receiving back just before the send; the old entry goes next cycle.
    EXPECT_EQ(host.events, (std::vector<std::string>{"hide_tip", "pause+ticks", "resume_receiving", "send", "resume"}));
    // The sent request sets missed_cycles to 3 on the old row, while its address stays unchanged.
    EXPECT_EQ(host.at(row).missed_cycles, 3);
    EXPECT_EQ(host.at(row).ip, *parse_ipv4("198.18.1.10")) << "the table record is not edited";
    // The only text shown is the restart notice: no credentials or probe messages appear on
    // success.
    EXPECT_EQ(op.texts(), std::vector<std::string>{udp_text::restart_notice});
}

TEST_F(NetworkCommand, LoggedInDeviceSendsItsStoredCredentialsWithoutAsking) {
    // With the device logged in, no login answer is queued. A prompt would find nothing to
    // consume.
    testing::log_in(host.at(row), "stored-pw");
    op.network.answers.push_back(form("198.18.7.7", "255.255.0.0"));
    EXPECT_EQ(run(), Outcome::done);
    EXPECT_TRUE(op.login.prompts.empty());
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(text_at(host.sent[0], pkt::credentials, 19), "admin stored-pw");
}

// DHCP sends zero address, gateway and netmask, with 1 at the DHCP byte. The host name still goes
// out.
TEST_F(NetworkCommand, DhcpSendsZerosAndProbesNothing) {
    op.network.answers.push_back(form("198.18.7.7", "255.255.255.0", "198.18.7.1", "dyn", true));
    authorize_with("pw");
    EXPECT_EQ(run(), Outcome::done);
    EXPECT_TRUE(probed.empty());
    ASSERT_EQ(host.sent.size(), 1u);
    const ManagementPacket& p = host.sent[0];
    EXPECT_EQ(ip_at(p, pkt::new_ip), 0u);
    EXPECT_EQ(ip_at(p, pkt::gateway), 0u);
    EXPECT_EQ(ip_at(p, pkt::netmask), 0u);
    EXPECT_EQ(p.bytes[pkt::dhcp], 1);
    EXPECT_EQ(text_at(p, pkt::host_name, 16), "dyn");
}

// An address that answers the probe raises address_in_use as a yes/no question. Yes sends the
// request and marks the row. No cancels with nothing sent and missed_cycles left at 0.
TEST_F(NetworkCommand, AnAddressThatAnswersIsAskedAbout) {
    struct Case {
        bool yes;
        Outcome outcome;
        std::size_t requests;
    } cases[] = {{true, Outcome::done, 1}, {false, Outcome::cancelled, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yes ? "Yes" : "No");
        host.sent.clear();
        host.events.clear();
        op.shown.clear();
        // Resets the row because the Yes case left missed_cycles at 3.
        host.at(row).missed_cycles = 0;
        probe_result = EchoResult::answered;
        op.network.answers.push_back(form("198.18.1.11", "255.255.0.0")); // another machine's address
        authorize_with("pw");
        op.answers.push_back(c.yes);
        EXPECT_EQ(run(), c.outcome);
        EXPECT_EQ(host.sent.size(), c.requests);
        std::vector<std::string> expected{network_text::address_in_use};
        if (c.yes) expected.push_back(udp_text::restart_notice);
        EXPECT_EQ(op.texts(), expected);
        EXPECT_EQ(host.at(row).missed_cycles, c.yes ? 3 : 0);
        // balanced() is checked on both paths, including the No that returns after pausing.
        EXPECT_TRUE(host.balanced());
    }
}

// Keeping the device's own address (a new host name, netmask or gateway) probes nothing: the
// device itself would answer and pass for a collision.
TEST_F(NetworkCommand, KeepingItsOwnAddressProbesNothing) {
    // The probe would report an answer, yet none is made, because the new address equals the
    // current one.
    probe_result = EchoResult::answered;
    op.network.answers.push_back(form("198.18.1.10", "255.255.0.0", "0.0.0.0", "press-2"));
    authorize_with("pw");
    EXPECT_EQ(run(), Outcome::done);
    EXPECT_TRUE(probed.empty());
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(ip_at(host.sent[0], pkt::new_ip), *parse_ipv4("198.18.1.10"));
    EXPECT_EQ(text_at(host.sent[0], pkt::host_name, 16), "press-2");
    EXPECT_EQ(op.texts(), std::vector<std::string>{udp_text::restart_notice});
}

// A silent or failed probe lets the request go out. A cancelled probe sends nothing. No case asks
// the yes/no question.
TEST_F(NetworkCommand, SilentOrFailedProbeGoesOnAndACancelledProbeStops) {
    const std::pair<EchoResult, std::size_t> cases[] = {
        {EchoResult::silent, 1}, {EchoResult::failed, 1}, {EchoResult::cancelled, 0}};
    for (const auto& [result, requests] : cases) {
        host.sent.clear();
        op.shown.clear();
        probe_result = result;
        op.network.answers.push_back(form("198.18.7.7", "255.255.0.0"));
        authorize_with("pw");
        // The outcome is not checked here. Only the count of sent requests and the absence of a
        // question are.
        run();
        EXPECT_EQ(host.sent.size(), requests);
        for (const auto& s : op.shown) EXPECT_NE(s.kind, "yes_no");
    }
}

TEST_F(NetworkCommand, RefusedFormsKeepTheDialogOpenUntilOneIsRight) {
    // The first three answers are refused in turn: network address, broadcast address, then a
    // 17-character host name. Each refusal shows its text and the same dialog asks again, until
    // the fourth is accepted.
    op.network.answers = {form("192.168.1.0", "255.255.255.0"), form("192.168.1.255", "255.255.255.0"),
                        form("10.1.2.3", "255.0.0.0", "0.0.0.0", std::string(17, 'n').c_str()), form("10.1.2.3", "255.0.0.0")};
    authorize_with("pw");
    EXPECT_EQ(run(), Outcome::done);
    EXPECT_EQ(op.network.prompts.size(), 1u) << "one dialog throughout";
    EXPECT_EQ(op.texts(), (std::vector<std::string>{network_text::network_address, network_text::broadcast_address,
                                                    network_text::name_too_long, udp_text::restart_notice}));
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(ip_at(host.sent[0], pkt::new_ip), *parse_ipv4("10.1.2.3"));
}

// Each exit must leave no packet, no text, a balanced pause count and an untouched row. The dialog
// is shown in every case but the one without a focused row.
TEST_F(NetworkCommand, EveryWayOutSendsNothingAndShowsNothing) {
    struct Case {
        const char* what;
        bool dialog_ok;
        bool login_ok;
        bool endpoint;
        bool row;
        bool dialog_shown;
    } cases[] = {
        {"dialog cancelled", false, true, true, true, true},
        {"login cancelled", true, false, true, true, true},
        {"no endpoint", true, true, false, true, true},
        {"no focused and selected row", true, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedOperator fresh;
        // Assigning a fresh operator drops answers and shown texts left from the previous case.
        op = fresh;
        host.sent.clear();
        host.events.clear();
        host.endpoint = c.endpoint;
        host.focused_row = c.row ? row : -1;
        // An answer missing from the queue stands for cancelling that dialog.
        if (c.dialog_ok) op.network.answers.push_back(form("198.18.7.7", "255.255.0.0"));
        if (c.login_ok) authorize_with("pw");
        run();
        EXPECT_TRUE(host.sent.empty());
        EXPECT_TRUE(op.texts().empty());
        EXPECT_EQ(op.network.prompts.size(), c.dialog_shown ? 1u : 0u);
        EXPECT_TRUE(host.balanced());
        EXPECT_EQ(host.at(row).missed_cycles, 0);
    }
}

TEST_F(NetworkCommand, ARequestThatDidNotGoOutIsReportedNotCelebrated) {
    // failing_sends = {0} makes the first send fail. The command returns not_sent with a message
    // naming the model and the old address, and the row is not marked.
    host.failing_sends = {0};
    op.network.answers.push_back(form("198.18.7.7", "255.255.0.0"));
    authorize_with("pw");
    EXPECT_EQ(run(), Outcome::not_sent);
    EXPECT_EQ(op.texts(), std::vector<std::string>{"The request could not be sent to the device (NS-2104, 198.18.1.10)."});
    EXPECT_EQ(host.at(row).missed_cycles, 0);
}

// A second row with the two-address model gets the two-address dialog, started with extra_ips[0].
// A given ip2 sends count 2 with that address, and a blank one sends count 0 with a zero address.
TEST_F(NetworkCommand, TwoAddressModelSendsItsSecondAddressOrNone) {
    DeviceRecord b = testing::make_device("Brannoc", "198.18.1.40", 0x40);
    b.ip_count = 3;
    b.extra_ips[0] = *parse_ipv4("198.18.2.40");
    b.extra_ips[1] = *parse_ipv4("198.18.3.40");
    const int brow = host.add(b);
    struct Case {
        const char* ip2;
        std::uint8_t count;
    } cases[] = {{"198.18.2.41", 2}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ip2);
        host.sent.clear();
        host.focused_row = brow;
        op.network.answers.push_back(form("198.18.1.41", "255.255.0.0", "0.0.0.0", "brannoc-a", false, c.ip2));
        authorize_with("pw");
        EXPECT_EQ(run(), Outcome::done);
        EXPECT_TRUE(op.network.prompts.back().two_address);
        EXPECT_EQ(op.network.prompts.back().initial.ip2, "198.18.2.40");
        ASSERT_EQ(host.sent.size(), 1u);
        EXPECT_EQ(host.sent[0].bytes[pkt::ip_count], c.count);
        EXPECT_EQ(ip_at(host.sent[0], pkt::extra_ips), c.count ? *parse_ipv4(c.ip2) : 0u);
    }
}

} // namespace
} // namespace nw
