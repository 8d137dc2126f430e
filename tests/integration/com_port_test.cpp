// The SNMP and COM port commands against the simulator (fleet tests/integration/com-port-fleet.json),
// driven by the scripted operator: what the devices hold afterwards, what the operator was told,
// and which devices were restarted.
#include "testnet_env.h"

#include "commands/snmp.h"
#include "common/fixed_text.h"
#include "marker_workstation.h"
#include "scripted_operator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace nw::testing {
namespace {

nlohmann::json fleet_device(const std::string& ip) {
    for (const auto& d : fleet_devices())
        if (d.at("ip") == ip) return d;
    ADD_FAILURE() << "no device at " << ip << " in the fleet";
    return {};
}

// The record a search and a login leave in the table.
DeviceRecord logged_in_record(const std::string& ip) {
    const auto d = fleet_device(ip);
    DeviceRecord r;
    put_bounded_text(r.model, sizeof r.model, d.value("model", ""));
    r.ip = *parse_ipv4(ip);
    r.mac = *parse_mac(d.value("mac", ""));
    r.protocol_level = static_cast<std::uint8_t>(d.value("protocol_level", 0));
    r.serial_ports = d.value("serial_ports", 1u);
    put_bounded_text(r.user_name, sizeof r.user_name, "admin");
    put_bounded_text(r.password, sizeof r.password, d.value("password", ""));
    r.logged_in = 1;
    return r;
}

ConfigContext exchange_context() {
    ConfigContext c;
    c.catalog = ModelCatalog(NODEWEAVE_SOURCE_DIR "/data/Portlyn.ini");
    return c;
}

std::string snmp_name_of(const std::string& ip) {
    const auto info = get_snmp_texts(logged_in_record(ip), exchange_context());
    return info ? bounded_text(info->snmp_name, sizeof info->snmp_name) : "(unread)";
}

class SnmpCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (!in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
    }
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

TEST_F(SnmpCommand, SixteenCharactersPassSeventeenAreNamed) {
    DeviceRecord d = logged_in_record("198.18.12.10");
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

TEST_F(SnmpCommand, AllSelectedWritesEveryLoggedInDeviceAndSkipsTheOthersSilently) {
    DeviceRecord a = logged_in_record("198.18.12.10");
    DeviceRecord b = logged_in_record("198.18.12.11");
    DeviceRecord out = logged_in_record("198.18.12.12");
    out.logged_in = 0;
    op_.snmp.answers.push_back({"fleet", "hall 3", "night shift", true});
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

TEST_F(SnmpCommand, AShortenedEchoIsAFailure) {
    DeviceRecord d = logged_in_record("198.18.12.13");
    op_.snmp.answers.push_back({"short", "here", "me", false});
    const Report report = run({&d}, &d);
    EXPECT_EQ(report.outcome, Outcome::refused);
    EXPECT_EQ(op_.texts(), std::vector<std::string>{
                               "Can not successfully set SNMP properties to the device(NS-1101, 198.18.12.13)!"});
}

TEST_F(SnmpCommand, CancelWritesNothing) {
    DeviceRecord d = logged_in_record("198.18.12.12");
    const Report report = run({&d}, &d);
    EXPECT_EQ(report.outcome, Outcome::cancelled);
    EXPECT_TRUE(op_.texts().empty());
    EXPECT_EQ(snmp_name_of("198.18.12.12"), "untouched");
}

} // namespace
} // namespace nw::testing
