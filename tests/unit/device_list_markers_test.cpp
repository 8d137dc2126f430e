// The Caution column as the list keeps it: incremental changes versus a rebuild after sorting.
#include "discovery/device_list_markers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace nw {
namespace {

// Keeps a marker column in step with a table, as the list view does.
struct ListedTable : TableListener {
    DeviceTable table;
    DeviceListMarkers markers;
    bool asc = true;
    ListedTable() { table.set_listener(this); }
    bool ascending() const override { return asc; }
    void row_inserted(int row) override { markers.insert_row(row); }
    void row_removed(int row) override { markers.remove_row(row); }
    void rows_reset() override { markers.rebuild(table, asc); }

    void reply(const DeviceRecord& r) {
        if (table.add_or_refresh(r)) markers.on_record_changed(table, asc);
    }
    void age() {
        table.age(true);
        while (table.remove_next_doomed(asc) >= 0) markers.on_row_removed(table, asc);
    }
    int row_of(const char* ip) const {
        for (int row = 0; row < table.count(); ++row)
            if (table.ip_text(row, asc) == ip) return row;
        return -1;
    }
};

DeviceRecord device(const char* ip, std::uint8_t mac_last, bool dhcp = false) {
    DeviceRecord r;
    std::strcpy(r.model, "NS-2104");
    r.ip = *parse_ipv4(ip);
    r.mac = {0, 0x60, 0xE9, 0, 0, mac_last};
    r.dhcp = dhcp;
    return r;
}

TEST(DeviceListMarkers, OrderAfterSortIsFixedIncrementalOrderFollowsEvents) {
    ListedTable list;
    list.reply(device("198.18.1.1", 1, true));
    EXPECT_EQ(list.markers.text(0), "@ ");
    list.markers.add(0, marker::login); // logged in before the duplicate appears
    list.reply(device("198.18.1.1", 2));
    const int first = 0;
    EXPECT_EQ(list.markers.text(first), "@ + ! ");
    EXPECT_EQ(list.markers.text(1), "! ");

    list.table.get_item(first, true)->logged_in = 1;
    list.table.set_sort_key(SORT_MAC); // a sort rebuilds every row from scratch
    EXPECT_EQ(list.markers.text(list.row_of("198.18.1.1")), "@ ! + ");
}

TEST(DeviceListMarkers, PartnerLosesItsMarkerWhenTheOtherDisappears) {
    ListedTable list;
    list.asc = false; // descending rows map differently; the markers must follow
    list.reply(device("198.18.1.1", 1));
    list.reply(device("198.18.1.1", 2));
    list.reply(device("198.18.1.9", 9));
    ASSERT_EQ(list.markers.size(), 3);
    EXPECT_EQ(list.markers.text(0), "");
    EXPECT_EQ(list.markers.text(1), "! ");
    EXPECT_EQ(list.markers.text(2), "! ");

    // The second one stops answering; the others keep answering.
    for (int cycle = 0; cycle < 3; ++cycle) {
        list.age();
        list.reply(device("198.18.1.1", 1));
        list.reply(device("198.18.1.9", 9));
    }
    ASSERT_EQ(list.table.count(), 2);
    EXPECT_EQ(list.markers.size(), 2);
    EXPECT_EQ(list.markers.text(list.row_of("198.18.1.1")), "");
}

TEST(DeviceListMarkers, AddAndRemoveRules) {
    DeviceListMarkers m;
    m.insert_row(0);
    m.add(0, marker::login);
    m.add(0, marker::login);
    m.add(0, marker::locate);
    EXPECT_EQ(m.text(0), "+ < ");
    m.remove(0, marker::login);
    EXPECT_EQ(m.text(0), "< ");
    m.add(5, marker::login); // a bad row changes nothing
    EXPECT_EQ(m.text(5), "");
}

} // namespace
} // namespace nw
