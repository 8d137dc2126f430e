// The "Caution" column of the device list, one text per row, kept the way the list updates it:
// built from scratch in a fixed order when every row is rebuilt (after a sort), and otherwise
// changed marker by marker as replies, removals, logins and locates come (a marker is appended
// only when missing and removed wherever it occurs). So the order of markers can tell the order
// of events until the next rebuild, as operators are used to.
#pragma once

#include "discovery/device_table.h"

#include <string>
#include <string_view>
#include <vector>

namespace nw {

namespace marker {
constexpr std::string_view dhcp = "@ ";
constexpr std::string_view dup_ip = "! ";
constexpr std::string_view dup_mac = "? ";
constexpr std::string_view login = "+ ";
constexpr std::string_view locate = "< ";
} // namespace marker

class DeviceListMarkers {
public:
    int size() const { return static_cast<int>(rows_.size()); }
    const std::string& text(int row) const;

    // Follow the table's row changes (a TableListener forwards them here).
    void insert_row(int row);
    void remove_row(int row);
    // Every row from scratch, in the order @ ! ? + <.
    void rebuild(const DeviceTable& table, bool ascending);

    void add(int row, std::string_view m);
    void remove(int row, std::string_view m);
    void set(int row, std::string_view m, bool on) { on ? add(row, m) : remove(row, m); }

    // After add_or_refresh changed the table (its row already inserted when new): "@ " for a new
    // DHCP device, the partners' duplicate markers, then the record's own duplicate markers.
    // Returns the rows whose text may have changed.
    std::vector<int> on_record_changed(const DeviceTable& table, bool ascending);
    // After one remove_next_doomed (its row already removed): the partners' duplicate markers.
    std::vector<int> on_row_removed(const DeviceTable& table, bool ascending);
    // After a rescan's restore: "+ " and "< " where the record is logged in or located.
    void restore_login_locate(const DeviceTable& table, bool ascending);

private:
    // The duplicate markers of the records whose flags the last insertion or removal changed.
    std::vector<int> redraw_partners(const DeviceTable& table, bool ascending);

    std::vector<std::string> rows_;
};

} // namespace nw
