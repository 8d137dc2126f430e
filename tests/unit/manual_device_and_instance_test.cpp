/*
 * Checks four things about devices entered by hand and about running only one copy of the program.
 * It checks the address and netmask rules, and that the reply packet built for such a device
 * decodes like a real reply. It checks that the port count comes from a model file. It checks that
 * the lock file used by SingleInstance refuses a second holder until the first lets go.
 */
#include "config/config_types.h"
#include "discovery/management_packet.h"
#include "discovery/manual_device.h"
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace nw {
namespace {

// Refused: a first byte of 0 or 224 and above, a host part of all zeros or all ones under the
// mask, a mask beginning with 0, and a /32 mask that leaves no host part.
TEST(ManualDevice, AddressRules) {
    struct Case {
        const char* ip;
        const char* mask;
        bool ok;
    } cases[] = {
        {"198.18.1.10", "255.255.255.0", true},  {"10.1.2.3", "255.0.0.0", true},
        {"0.1.2.3", "255.0.0.0", false},          {"224.0.0.1", "255.0.0.0", false},
        {"223.1.1.1", "255.255.255.0", true},     {"198.18.1.0", "255.255.255.0", false},
        {"198.18.1.255", "255.255.255.0", false}, {"198.18.1.10", "0.255.255.0", false},
        {"198.18.1.10", "255.255.255.255", false}, // no host part at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(valid_manual_device(*parse_ipv4(c.ip), *parse_ipv4(c.mask)), c.ok) << c.ip << "/" << c.mask;
}

TEST(ManualDevice, ReplyDecodesToARecordWithoutMac) {
    // The model name is cut to 16 characters. Bytes 28..35 are all 0xFF, and a MAC read from them
    // formats as an empty string.
    const ManagementPacket p = build_manual_reply(*parse_ipv4("198.18.1.10"), *parse_ipv4("255.255.255.0"),
                                                  *parse_ipv4("198.18.1.1"), "NS-2104-EXTRA-LONG-NAME");
    ASSERT_EQ(classify(p.data(), kPacketSize), OP_DEVICE_REPLY);
    for (std::size_t i = 28; i < 36; ++i) EXPECT_EQ(p.bytes[i], 0xFF);
    const auto r = decode_reply(p.data(), SearchCriteria{});
    ASSERT_TRUE(r);
    EXPECT_STREQ(r->model, "NS-2104-EXTRA-LO"); // 16 characters
    EXPECT_EQ(format_mac(r->mac), "");
    EXPECT_EQ(format_ipv4(r->gateway), "198.18.1.1");
    EXPECT_EQ(format_ipv4(r->netmask), "255.255.255.0");
    // Called without a port count, the reply decodes with 0 serial ports.
    EXPECT_EQ(r->serial_ports, 0u);
}

// Without a port count a device entered by hand could never be logged in to.
TEST(ManualDevice, PortCountComesFromTheModelFile) {
    const auto dir = std::filesystem::temp_directory_path() / ("nw-ports-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "Portlyn.ini") << "[NS-2104]\nPorts=4\n[NS-1100]\nPorts=0\n[Lu1234]\nPorts=2\n"; }
    const ModelCatalog catalog(dir / "Portlyn.ini");
    const struct {
        const char* model;
        int ports;
    } cases[] = {{"NS-2104", 4}, {"NS-1100", 0}, {"Lu1234-X", 2}, {"Unlisted-9", 1}};
    for (const auto& c : cases) {
        const ManagementPacket p = build_manual_reply(*parse_ipv4("198.18.1.10"), *parse_ipv4("255.255.255.0"), 0,
                                                      c.model, catalog.port_count(c.model));
        const auto r = decode_reply(p.data(), SearchCriteria{});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->serial_ports, static_cast<std::uint32_t>(c.ports)) << c.model;
    }
    std::filesystem::remove_all(dir);
}

// acquire makes up to the given number of tries and calls the wait callback between them. Both
// acquires share one counter.
TEST(SingleInstance, SecondCopyIsRefusedUntilTheFirstGoes) {
    const std::string dir = std::filesystem::temp_directory_path();
    const std::string name = "nw-test-instance-" + std::to_string(::getpid());
    int waits = 0;
    auto first = std::make_unique<SingleInstance>(name, dir);
    ASSERT_TRUE(first->acquire(6, [&] { ++waits; }));
    SingleInstance second(name, dir);
    EXPECT_FALSE(second.acquire(6, [&] { ++waits; }));
    // The first acquire succeeded at once, so all five waits come from the second, refused one.
    EXPECT_EQ(waits, 5); // six tries, five waits between them
    // Destroying the first holder lets the second succeed, after which the test removes the lock
    // file itself.
    first.reset();
    EXPECT_TRUE(second.acquire(6, [] {}));
    std::filesystem::remove(second.path());
}

} // namespace
} // namespace nw
