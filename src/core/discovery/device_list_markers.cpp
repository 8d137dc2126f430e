/*
 * Keeps one caution-marker string per device-list row in rows_, indexed like the table's rows in
 * the given sort order. Rows follow the table through insert_row and remove_row. rebuild replaces
 * every string, while add, remove and set change one marker at a time, so markers keep the order
 * in which they were added. The on_* methods read the DeviceTable's flags after it has changed and
 * return the rows a caller should redraw.
 */
#include "discovery/device_list_markers.h"

namespace nw {

namespace {
// text() returns a reference to this for any row outside the list.
const std::string kEmpty;
}

const std::string& DeviceListMarkers::text(int row) const {
    return row >= 0 && row < size() ? rows_[static_cast<std::size_t>(row)] : kEmpty;
}

void DeviceListMarkers::insert_row(int row) {
    // row may equal size(), which appends a row at the end.
    if (row < 0 || row > size()) return;
    rows_.insert(rows_.begin() + row, std::string());
}

void DeviceListMarkers::remove_row(int row) {
    if (row < 0 || row >= size()) return;
    rows_.erase(rows_.begin() + row);
}

void DeviceListMarkers::rebuild(const DeviceTable& table, bool ascending) {
    rows_.assign(static_cast<std::size_t>(table.count()), std::string());
    for (int row = 0; row < table.count(); ++row) rows_[static_cast<std::size_t>(row)] = caution_markers(*table.get_item(row, ascending));
}

void DeviceListMarkers::add(int row, std::string_view m) {
    if (row < 0 || row >= size()) return;
    std::string& t = rows_[static_cast<std::size_t>(row)];
    // Appended only when missing, so a second add keeps a single copy in its first place: "@ "
    // plus "! " gives "@ ! ".
    if (t.find(m) == std::string::npos) t += m;
}

void DeviceListMarkers::remove(int row, std::string_view m) {
    if (row < 0 || row >= size()) return;
    std::string& t = rows_[static_cast<std::size_t>(row)];
    // The search restarts from the beginning after each erase, so every occurrence is removed.
    for (std::size_t at; (at = t.find(m)) != std::string::npos;) t.erase(at, m.size());
}

std::vector<int> DeviceListMarkers::on_record_changed(const DeviceTable& table, bool ascending) {
    bool refreshed = false;
    const int row = table.current_row(ascending, refreshed);
    std::vector<int> touched;
    if (row < 0) return touched;
    touched.push_back(row);
    if (!refreshed) {
        // A new record's text starts afresh. A refreshed record keeps its markers, and only its
        // duplicate markers change. The index is not checked, so the row must already have been
        // inserted.
        rows_[static_cast<std::size_t>(row)] = table.dhcp(row, ascending) ? std::string(marker::dhcp) : std::string();
        for (int p : redraw_partners(table, ascending)) touched.push_back(p);
    }
    set(row, marker::dup_ip, table.dup_ip(row, ascending));
    set(row, marker::dup_mac, table.dup_mac(row, ascending));
    return touched;
}

std::vector<int> DeviceListMarkers::on_row_removed(const DeviceTable& table, bool ascending) {
    return redraw_partners(table, ascending);
}

std::vector<int> DeviceListMarkers::redraw_partners(const DeviceTable& table, bool ascending) {
    std::vector<int> touched;
    if (const int p = table.dup_ip_partner_row(ascending); p >= 0) {
        set(p, marker::dup_ip, table.dup_ip(p, ascending));
        touched.push_back(p);
    }
    if (const int p = table.dup_mac_partner_row(ascending); p >= 0) {
        set(p, marker::dup_mac, table.dup_mac(p, ascending));
        touched.push_back(p);
    }
    return touched;
}

void DeviceListMarkers::restore_login_locate(const DeviceTable& table, bool ascending) {
    for (int row = 0; row < table.count() && row < size(); ++row) {
        const DeviceRecord& r = *table.get_item(row, ascending);
        if (r.logged_in) add(row, marker::login);
        if (r.locate_tick != kNotLocating) add(row, marker::locate);
    }
}

} // namespace nw
