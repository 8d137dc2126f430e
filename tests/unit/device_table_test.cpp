// The device table's merging, duplicate flags, aging, rescan hand-over and ordering.
#include "discovery/device_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace nw {
namespace {

// Only the last MAC byte varies between calls, so `mac_last` alone keeps records apart by MAC. The
// address is dereferenced from `parse_ipv4` without a check, so callers pass a valid dotted quad.
// Kernel 1.2 gives a non-empty kernel column.
DeviceRecord device(const char* model, const char* ip, std::uint8_t mac_last, const char* ap = "AP V1.0") {
    DeviceRecord r;
    std::strncpy(r.model, model, 16);
    r.ip = *parse_ipv4(ip);
    r.mac = {0x02, 0x60, 0xE9, 0x00, 0x00, mac_last};
    r.kernel_major = 1;
    r.kernel_minor = 2;
    std::strncpy(r.ap_info, ap, sizeof r.ap_info - 1);
    std::strcpy(r.user_name, "admin");
    return r;
}

// Reads every row's address text in the requested view order, so an ordering test can compare the
// whole view with one vector.
std::vector<std::string> ips_in_rows(const DeviceTable& t, bool ascending = true) {
    std::vector<std::string> out;
    for (int row = 0; row < t.count(); ++row) out.push_back(t.ip_text(row, ascending));
    return out;
}

// Runs one search cycle's aging and removes what it dooms.
int age_and_remove(DeviceTable& t) {
    // The loop below stops at a negative row, which `remove_next_doomed` returns once nothing
    // doomed is left. The count lets a test see in which cycle a record goes.
    t.age(true);
    int removed = 0;
    while (t.remove_next_doomed(true) >= 0) ++removed;
    return removed;
}

TEST(DeviceTable, SameReplyTwiceChangesNothingButResetsMissedCycles) {
    DeviceTable t;
    EXPECT_EQ(t.add_or_refresh(device("NS-2104", "198.18.1.1", 1)), 1);
    // One aging without a reply raises `missed_cycles` from 0 to 1, so the reset by the identical
    // reply below can be seen.
    t.age(true);
    EXPECT_EQ(t.get_item(0, true)->missed_cycles, 1);
    EXPECT_EQ(t.add_or_refresh(device("NS-2104", "198.18.1.1", 1)), 0);
    EXPECT_EQ(t.count(), 1);
    EXPECT_EQ(t.get_item(0, true)->missed_cycles, 0);
}

TEST(DeviceTable, ChangedApInformationRefreshesInPlaceKeepingLogin) {
    DeviceTable t;
    t.add_or_refresh(device("NS-2104", "198.18.1.1", 1));
    t.add_or_refresh(device("NS-2104", "198.18.1.2", 2));
    DeviceRecord* r = t.get_item(0, true);
    // Login state is set through the pointer `get_item` returns, so the test can check that a
    // refresh leaves these user-entered fields alone.
    r->logged_in = 1;
    std::strcpy(r->password, "pw");

    DeviceRecord newer = device("NS-2104", "198.18.1.1", 1, "AP V2.0");
    std::strcpy(newer.host_name, "renamed");
    EXPECT_EQ(t.add_or_refresh(newer), 1);
    bool refreshed = false;
    // `current_row` gives the row of the record the last `add_or_refresh` touched. `refreshed`
    // tells a refresh in place apart from an insert.
    EXPECT_EQ(t.current_row(true, refreshed), 0);
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(t.count(), 2);
    EXPECT_EQ(t.ap_info_text(0, true), "AP V2.0");
    EXPECT_EQ(t.get_item(0, true)->logged_in, 1);
    EXPECT_STREQ(t.get_item(0, true)->password, "pw");
    EXPECT_EQ(t.host_name_text(0, true), ""); // only kernel, AP and status are refreshed
}

TEST(DeviceTable, RefreshedSortKeyDoesNotListTheDeviceTwice) {
    DeviceTable t;
    t.set_sort_key(SORT_AP);
    t.add_or_refresh(device("NS-2104", "198.18.1.1", 1, "B"));
    t.add_or_refresh(device("NS-2104", "198.18.1.2", 2, "C"));
    t.add_or_refresh(device("NS-2104", "198.18.1.3", 3, "D"));
    // Refreshed in place, the first record now holds the largest AP key in row 0.
    t.add_or_refresh(device("NS-2104", "198.18.1.1", 1, "Z"));
    // The same reply again must still be found, not inserted a second time.
    EXPECT_EQ(t.add_or_refresh(device("NS-2104", "198.18.1.1", 1, "Z")), 0);
    // `dup_ip` on row 0 staying 0 shows that no second record with address .1 was made.
    EXPECT_EQ(t.count(), 3);
    EXPECT_EQ(t.dup_ip(0, true), 0);
}

TEST(DeviceTable, MacMovedToNewAddressIsFlaggedThenOldEntryAgesOut) {
    DeviceTable t;
    t.add_or_refresh(device("NS-2104", "198.18.1.1", 7));
    // After this cycle the .1 record has missed one cycle.
    age_and_remove(t); // one cycle passes
    // The known MAC ..07 at another address is inserted as a second record, not merged into the
    // first.
    t.add_or_refresh(device("NS-2104", "198.18.1.50", 7)); // after a network change
    EXPECT_EQ(t.count(), 2);
    EXPECT_EQ(t.dup_mac(0, true), 1);
    EXPECT_EQ(t.dup_mac(1, true), 1);
    // The partner row is 0, the row of the earlier record that shares the MAC with the one just
    // added.
    EXPECT_EQ(t.dup_mac_partner_row(true), 0);

    // Only the new address keeps answering.
    age_and_remove(t);
    // Trace: .1 missed 1 then 2 cycles, while .50 is at 1 before this reply resets it to 0. The
    // next aging takes .1 to its third missed cycle and dooms it, and raises .50 only to 1.
    t.add_or_refresh(device("NS-2104", "198.18.1.50", 7));
    EXPECT_EQ(age_and_remove(t), 1);
    ASSERT_EQ(t.count(), 1);
    EXPECT_EQ(t.ip_text(0, true), "198.18.1.50");
    // With its partner gone, the remaining record's MAC flag is cleared.
    EXPECT_EQ(t.dup_mac(0, true), 0);
}

TEST(DeviceTable, ThreeRecordsWithOneAddress) {
    DeviceTable t;
    t.add_or_refresh(device("NS-2104", "198.18.1.1", 1));
    t.add_or_refresh(device("NS-2104", "198.18.1.1", 2));
    // The second record at the same address flags the pair, and the partner is row 0.
    EXPECT_EQ(t.dup_ip_partner_row(true), 0);
    t.add_or_refresh(device("NS-2104", "198.18.1.1", 3));
    EXPECT_EQ(t.dup_ip_partner_row(true), -1); // both others were already flagged
    for (int row = 0; row < 3; ++row) EXPECT_EQ(t.dup_ip(row, true), 1);

    // Records 1 and 2 stop answering; record 3 (MAC ..03) keeps answering. Make 1 older than 2.
    t.get_item(0, true)->missed_cycles = 2;
    // Only row 0 has missed two cycles, so it alone is doomed. The other two go from 0 to 1.
    t.age(false);
    EXPECT_EQ(t.remove_next_doomed(true), 0);
    // The two records left still share the address, so both keep the flag.
    EXPECT_EQ(t.dup_ip(0, true), 1);
    EXPECT_EQ(t.dup_ip(1, true), 1);
    EXPECT_EQ(t.dup_ip_partner_row(true), -1);

    t.get_item(0, true)->missed_cycles = 2;
    // Row 0 is now MAC ..02 and is doomed. MAC ..03 rises from 1 to only 2 missed cycles and
    // stays.
    t.age(false);
    EXPECT_EQ(t.remove_next_doomed(true), 0);
    ASSERT_EQ(t.count(), 1);
    // The one record left has no partner, so its flag is cleared.
    EXPECT_EQ(t.dup_ip(0, true), 0);
    EXPECT_EQ(t.dup_ip_partner_row(true), 0);
}

TEST(DeviceTable, SilentDeviceGoesAtTheThirdCycleHandEnteredNever) {
    DeviceTable t;
    t.add_or_refresh(device("NS-2104", "198.18.1.1", 1));
    DeviceRecord manual = device("NS-1101", "198.18.1.2", 0xFF);
    // A hand-entered record has an all-FF MAC, and the MAC column shows it as empty text.
    manual.mac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    manual.manual = 1;
    t.add_or_refresh(manual);
    EXPECT_EQ(age_and_remove(t), 0); // cycle 1
    EXPECT_EQ(age_and_remove(t), 0); // cycle 2
    EXPECT_EQ(age_and_remove(t), 1); // cycle 3
    // Ten more cycles still leave the hand-entered record, so `manual` keeps it from ever being
    // doomed.
    for (int cycle = 0; cycle < 10; ++cycle) age_and_remove(t);
    ASSERT_EQ(t.count(), 1);
    EXPECT_EQ(t.mac_text(0, true), "");
}

TEST(DeviceTable, RemovalReturnsRowsInViewOrder) {
    DeviceTable t;
    for (std::uint8_t i = 1; i <= 4; ++i)
        t.add_or_refresh(device("NS-2104", ("198.18.1." + std::to_string(i)).c_str(), i));
    // In ascending address order, row 0 is .1 and row 2 is .3.
    t.get_item(0, true)->missed_cycles = 2; // .1
    t.get_item(2, true)->missed_cycles = 2; // .3
    // `age` returns how many records it doomed: the two that had already missed two cycles.
    EXPECT_EQ(t.age(false), 2);
    // Highest storage index first; in descending order storage 2 is row 1 of 4, then storage 0
    // is row 2 of the remaining 3.
    EXPECT_EQ(t.remove_next_doomed(false), 1);
    EXPECT_EQ(t.remove_next_doomed(false), 2);
    EXPECT_EQ(t.remove_next_doomed(false), -1);
    // The survivors keep ascending address order.
    EXPECT_EQ(ips_in_rows(t), (std::vector<std::string>{"198.18.1.2", "198.18.1.4"}));
}

TEST(DeviceTable, OrderByEachKeyWithTieBreaks) {
    DeviceTable t;
    t.add_or_refresh(device("Zeta", "198.18.1.9", 1, "AP A"));
    t.add_or_refresh(device("Alpha", "198.18.1.7", 2, "AP C"));
    t.add_or_refresh(device("Alpha", "198.18.1.3", 3, "AP B"));
    // Without a sort key set, rows go by address ascending.
    EXPECT_EQ(ips_in_rows(t), (std::vector<std::string>{"198.18.1.3", "198.18.1.7", "198.18.1.9"}));
    t.set_sort_key(SORT_MODEL); // same model: by IP
    EXPECT_EQ(ips_in_rows(t), (std::vector<std::string>{"198.18.1.3", "198.18.1.7", "198.18.1.9"}));
    // Among three equal models, .5 is inserted by address between .3 and .7.
    t.add_or_refresh(device("Alpha", "198.18.1.5", 4, "AP D"));
    EXPECT_EQ(ips_in_rows(t),
              (std::vector<std::string>{"198.18.1.3", "198.18.1.5", "198.18.1.7", "198.18.1.9"}));
    t.set_sort_key(SORT_AP);
    // AP keys in order: A (.9), B (.3), C (.7), D (.5).
    EXPECT_EQ(ips_in_rows(t),
              (std::vector<std::string>{"198.18.1.9", "198.18.1.3", "198.18.1.7", "198.18.1.5"}));
    // Descending: row 0 is the largest key.
    EXPECT_EQ(t.ip_text(0, false), "198.18.1.5");
    t.set_sort_key(SORT_MAC);
    // Last MAC bytes in order: 1 (.9), 2 (.7), 3 (.3), 4 (.5).
    EXPECT_EQ(ips_in_rows(t),
              (std::vector<std::string>{"198.18.1.9", "198.18.1.7", "198.18.1.3", "198.18.1.5"}));
}

TEST(DeviceTable, IpOrderIsNumericNotTextual) {
    DeviceTable t;
    for (const char* ip : {"198.18.1.10", "198.18.1.9", "198.18.2.1", "198.18.1.100"})
        t.add_or_refresh(device("NS", ip, static_cast<std::uint8_t>(ip[9])));
    EXPECT_EQ(ips_in_rows(t),
              (std::vector<std::string>{"198.18.1.9", "198.18.1.10", "198.18.1.100", "198.18.2.1"}));
}

TEST(DeviceTable, RescanKeepsLoginAndLocateForIdenticalReplies) {
    DeviceTable t;
    t.add_or_refresh(device("NS-2104", "198.18.1.1", 1));
    t.add_or_refresh(device("NS-2104", "198.18.1.2", 2));
    t.add_or_refresh(device("NS-2104", "198.18.1.3", 3));
    DeviceRecord* a = t.get_item(0, true);
    a->logged_in = 1;
    std::strcpy(a->password, "secret");
    a->protocol_level = 3;
    t.get_item(1, true)->locate_tick = 1234;
    t.get_item(2, true)->logged_in = 1;

    // The records are set aside before `clear` empties the table, so `kept_count` still reports 3
    // afterwards.
    t.set_aside_kept();
    t.clear();
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(t.kept_count(), 3);

    t.add_or_refresh(device("NS-2104", "198.18.1.1", 1));
    t.add_or_refresh(device("NS-2104", "198.18.1.2", 2));
    t.add_or_refresh(device("NS-2104", "198.18.1.3", 3, "AP V9")); // changed firmware: no hand-over
    // Kept login, password, protocol level and locate tick go back only to replies identical to a
    // kept record. The kept set is then emptied.
    t.restore_kept();
    EXPECT_EQ(t.kept_count(), 0);
    EXPECT_EQ(t.get_item(0, true)->logged_in, 1);
    EXPECT_STREQ(t.get_item(0, true)->password, "secret");
    EXPECT_EQ(t.get_item(0, true)->protocol_level, 3);
    EXPECT_EQ(t.get_item(1, true)->locate_tick, 1234u);
    // The locate tick is handed over, and `logged_in` stays 0 as it was for this record.
    EXPECT_EQ(t.get_item(1, true)->logged_in, 0);
    EXPECT_EQ(t.get_item(2, true)->logged_in, 0);
}

TEST(DeviceTable, FullTableStillRefreshesKnownDevices) {
    DeviceTable t;
    for (int i = 0; i < DeviceTable::kCapacity; ++i) {
        DeviceRecord r = device("NS", "198.18.0.0", 0);
        r.ip = ipv4_from_host(ipv4_host(*parse_ipv4("198.18.2.0")) + static_cast<std::uint32_t>(i));
        r.mac[4] = static_cast<std::uint8_t>(i >> 8);
        r.mac[5] = static_cast<std::uint8_t>(i);
        ASSERT_EQ(t.add_or_refresh(r), 1);
    }
    EXPECT_EQ(t.dropped_replies(), 0u);
    // A new device in a full table is refused with 0 rather than displacing a record.
    EXPECT_EQ(t.add_or_refresh(device("NS", "198.19.0.1", 9)), 0);
    EXPECT_EQ(t.add_or_refresh(device("NS", "198.19.0.2", 10)), 0);
    EXPECT_EQ(t.count(), DeviceTable::kCapacity);
    EXPECT_EQ(t.dropped_replies(), 2u); // refused, and counted so the operator can be told
    DeviceRecord known = *t.get_item(5, true);
    std::strcpy(known.ap_info, "AP V7");
    // A copy of a stored record with changed AP text is found and refreshed even though the table
    // is full.
    EXPECT_EQ(t.add_or_refresh(known), 1);
    EXPECT_EQ(t.dropped_replies(), 2u); // a refresh is no drop
    EXPECT_EQ(t.ap_info_text(5, true), "AP V7");
    // Rows outside 0 to count-1 give no record.
    EXPECT_EQ(t.get_item(DeviceTable::kCapacity, true), nullptr);
    EXPECT_EQ(t.get_item(-1, true), nullptr);
    t.clear_for_search(SearchType::broadcast);
    EXPECT_EQ(t.dropped_replies(), 0u); // a new search counts afresh
}

TEST(DeviceTable, ColumnTexts) {
    DeviceTable t;
    DeviceRecord b = device("Brannoc", "198.18.3.1", 1);
    // `ip_count` 3 counts the main address plus two `extra_ips`. The extras appear in parentheses,
    // separated by commas.
    b.ip_count = 3;
    b.extra_ips[0] = *parse_ipv4("198.19.0.1");
    b.extra_ips[1] = *parse_ipv4("198.19.0.2");
    b.mac = {0x02, 0xa0, 0xbc, 0x0d, 0xef, 0x01};
    b.kernel_major = 2;
    b.kernel_minor = 14;
    t.add_or_refresh(b);
    DeviceRecord plain = device("NS", "198.18.3.2", 2);
    plain.kernel_major = plain.kernel_minor = 0;
    t.add_or_refresh(plain);
    EXPECT_EQ(t.ip_text(0, true), "198.18.3.1 (198.19.0.1,198.19.0.2)");
    EXPECT_EQ(t.mac_text(0, true), "02:A0:BC:0D:EF:01");
    // The kernel shows as "V" major.minor. Version 0.0 gives empty text, as row 1 shows.
    EXPECT_EQ(t.kernel_text(0, true), "V2.14");
    EXPECT_EQ(t.kernel_text(1, true), "");
    EXPECT_EQ(t.model_text(-1, true), "NS"); // the current record: the last inserted
    // A row past the end gives empty text.
    EXPECT_EQ(t.model_text(7, true), "");
}

} // namespace
} // namespace nw
