// The user's settings: the keys, types and defaults operators' profiles hold, read and written
// back.
#include "settings/app_settings.h"
#include "platform/profile_store.h"
#include "scripted_operator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace nw {
namespace {

// Each test gets its own directory, named from the process id and the test's name, so no two tests
// share a profile file.
class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("nw-settings-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clearing first removes whatever an earlier run with the same process id and test name
        // left behind.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = dir_ / "profile.ini";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Seeds the profile before any ProfileStore opens it, so load_settings reads this text as an
    // operator's saved file.
    void write_file(const std::string& text) { std::ofstream(path_) << text; }
    std::string read_file() {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir_, path_;
};

// With no profile file at all, every value comes from the defaults. Warnings are routed to the
// scripted operator, so an empty shown list proves that none was raised.
TEST_F(AppSettingsTest, FirstRunDefaults) {
    ProfileStore store(path_);
    AppSettings s;
    SearchCriteria c;
    testing::ScriptedOperator op;
    load_settings(store, s, c, [&](const char* w) { op.message(w, MessageKind::warning); });
    EXPECT_EQ(s.search_type, SearchType::broadcast);
    EXPECT_EQ(format_ipv4(s.broadcast), "255.255.255.255");
    EXPECT_EQ(s.sort_type, 4);
    // The sort direction is read straight from the store by its own function; it is not a member
    // of AppSettings.
    EXPECT_EQ(load_order_from_small(store), 1);
    EXPECT_EQ(s.show_tips, 1);
    EXPECT_EQ(s.search_seconds, 0); // searches only once
    EXPECT_EQ(s.operation_area, 2);
    EXPECT_EQ(c.range_rate, 10);
    EXPECT_FALSE(c.mac_range);
    EXPECT_EQ(format_mac_always(c.mac_to), "FF:FF:FF:FF:FF:FF");
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(AppSettingsTest, BroadcastAddressIsTheBytesLowestFirst) {
    EXPECT_EQ(format_ipv4(broadcast_from_profile(-16668480)), "192.168.1.255");
    EXPECT_EQ(broadcast_to_profile(*parse_ipv4("192.168.1.255")), -16668480);
    EXPECT_EQ(broadcast_to_profile(kLimitedBroadcast), -1);
}

TEST_F(AppSettingsTest, IpEntriesRangesAndTheReversedRangeWarning) {
    // Five entries: a forward range written with spaces, an active single, an inactive single, and
    // two reversed ranges whose first address is above their last.
    write_file("[SEARCHBYIPDLG]\n"
               "IPCOUNTS=5\n"
               "IPADDRESS_1=10.0.0.1 ~ 10.0.0.9\nIPADDRESSSTATE_1=1\n"
               "IPADDRESS_2=10.0.9.9\nIPADDRESSSTATE_2=1\n"
               "IPADDRESS_3=10.0.5.5\nIPADDRESSSTATE_3=0\n"
               "IPADDRESS_4=10.0.0.9~10.0.0.1\nIPADDRESSSTATE_4=1\n"
               "IPADDRESS_5=10.0.7.9~10.0.7.1\nIPADDRESSSTATE_5=1\n"
               "SEARCHBYRANGERATE=250\n");
    ProfileStore store(path_);
    AppSettings s;
    SearchCriteria c;
    testing::ScriptedOperator op;
    load_settings(store, s, c, [&](const char* w) { op.message(w, MessageKind::warning); });
    // Only the forward range becomes a search range. Entries 4 and 5 are reversed, so neither is
    // searched, and each raises one corrupted-settings warning.
    ASSERT_EQ(c.ranges.size(), 1u);
    EXPECT_EQ(format_ipv4(c.ranges[0].first), "10.0.0.1");
    EXPECT_EQ(format_ipv4(c.ranges[0].second), "10.0.0.9");
    ASSERT_EQ(c.singles.size(), 1u); // the inactive entry takes no part
    EXPECT_EQ(format_ipv4(c.singles[0]), "10.0.9.9");
    EXPECT_EQ(c.range_rate, 250);
    ASSERT_EQ(op.texts().size(), 2u); // each reversed range reported once
    EXPECT_EQ(op.texts()[0], kCorruptedSettingsWarning);
    EXPECT_EQ(op.texts()[1], kCorruptedSettingsWarning);
    // The dialog still lists all five, spaces removed.
    const auto entries = load_ip_dialog_entries(store);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].text, "10.0.0.1~10.0.0.9");
    EXPECT_FALSE(entries[2].active);
}

// The writing store lives in its own scope and is gone before the file is read as text and a
// second store opens it.
TEST_F(AppSettingsTest, RoundTripWithTheExactKeys) {
    {
        ProfileStore store(path_);
        AppSettings s;
        SearchCriteria c;
        s.search_type = SearchType::mac;
        s.sort_type = 5;
        s.search_seconds = 7;
        s.nic_selection = 2;
        s.nic_bind_ip = "198.18.0.1";
        s.show_tips = 0;
        s.terminal_only = 1;
        s.operation_area = 4;
        s.broadcast = *parse_ipv4("192.168.1.255");
        c.macs = {*parse_mac("02:11:22:AA:BB:CC"), *parse_mac("02:11:22:AA:BB:CD")};
        c.mac_range = true;
        c.mac_from = *parse_mac("02:10:FF:FF:FF:FF");
        c.mac_to = *parse_mac("02:11:00:00:00:00");
        save_settings(store, s, c);
    }
    const std::string file = read_file();
    // Each line must appear as exact key=value text. For example, the broadcast is stored as the
    // signed value -16668480, and the MAC search is stored as SEARCHTYPE=3.
    for (const char* line : {"BROADCASTADDRESS=-16668480", "SEARCHMACADDRESS_1=02:11:22:AA:BB:CC",
                             "SEARCHMACADDRESS_2=02:11:22:AA:BB:CD", "MACCOUNTS=2", "SEARCHBYRANGE=1",
                             "FROM=02:10:FF:FF:FF:FF", "TO=02:11:00:00:00:00", "SEARCHTYPE=3", "SORTTYPE=5",
                             "SEARCHDEVICESECONDS=7", "NICSELECTION=2", "NICBINDIP=198.18.0.1", "SHOWTIPS=0",
                             "SHOWTERMINALSERVERONLY=1", "OPERATIONAREA=4"})
        EXPECT_NE(file.find(line), std::string::npos) << line << "\n" << file;
    // Each key belongs to a section of the profile; all five section headers must be present.
    for (const char* section : {"[SEARCHBYBROADCAST]", "[SEARCHBYMAC]", "[Settings]", "[Options]", "[Linkora]"})
        EXPECT_NE(file.find(section), std::string::npos) << section;

    ProfileStore store(path_);
    AppSettings s;
    SearchCriteria c;
    load_settings(store, s, c);
    EXPECT_EQ(s.search_type, SearchType::mac);
    // The loaded search type is also copied into the criteria. terminal_only, saved from
    // AppSettings, is checked as it comes back in the criteria.
    EXPECT_EQ(c.search_type, SearchType::mac);
    EXPECT_EQ(s.sort_type, 5);
    EXPECT_EQ(s.search_seconds, 7);
    EXPECT_EQ(s.nic_bind_ip, "198.18.0.1");
    EXPECT_TRUE(c.terminal_only);
    ASSERT_EQ(c.macs.size(), 2u);
    EXPECT_EQ(format_mac_always(c.macs[1]), "02:11:22:AA:BB:CD");
    EXPECT_TRUE(c.mac_range);
    EXPECT_EQ(format_mac_always(c.mac_from), "02:10:FF:FF:FF:FF");
    EXPECT_EQ(format_ipv4(s.broadcast), "192.168.1.255");
}

// With no adapter selected (nic_selection 0), the bind address is written as an empty string even
// though one is set. The "x" default shows that the key exists rather than being missing.
TEST_F(AppSettingsTest, AdapterAddressIsWrittenEmptyWithoutASelection) {
    ProfileStore store(path_);
    AppSettings s;
    s.nic_selection = 0;
    s.nic_bind_ip = "198.18.0.1";
    save_settings(store, s, SearchCriteria{});
    EXPECT_EQ(store.get_string("Options", "NICBINDIP", "x"), "");
}

} // namespace
} // namespace nw
