// The sorted table of discovered devices: at most 512 records, kept in ascending order of the
// operator's sort key, with duplicate IP/MAC flags, aging of silent devices and the rescan
// hand-over of login and locate state. Touched by the window thread only.
//
// Rows and storage indices: the view shows the table ascending or descending. Row r is storage
// index r when ascending and count-1-r when descending; every call that takes or returns a row
// does that mapping with the `ascending` argument its caller passes.
#pragma once

#include "common/fixed_text.h"
#include "discovery/device_record.h"
#include "discovery/management_packet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nw {

enum SortKey : int {
    SORT_HOST_NAME = 2,
    SORT_MODEL = 3,
    SORT_IP = 4,
    SORT_MAC = 5,
    SORT_STATUS = 6,
    SORT_KERNEL = 7,
    SORT_AP = 8,
};

// Told before and after every change of the rows, so a view model can announce them in time.
// Rows are in the view order the listener names with ascending().
class TableListener {
public:
    virtual ~TableListener() = default;
    virtual bool ascending() const = 0;
    virtual void row_inserting(int /*row*/) {}
    virtual void row_inserted(int /*row*/) {}
    virtual void row_removing(int /*row*/) {}
    virtual void row_removed(int /*row*/) {}
    // Every row may change place or go (clear, re-sort, rescan).
    virtual void rows_resetting() {}
    virtual void rows_reset() {}
};

class DeviceTable {
public:
    static constexpr int kCapacity = 512;

    DeviceTable();
    ~DeviceTable();
    DeviceTable(const DeviceTable&) = delete;
    DeviceTable& operator=(const DeviceTable&) = delete;

    int count() const { return static_cast<int>(entries_.size()); }
    // The record at a row, or nullptr when the row is outside 0..count-1.
    DeviceRecord* get_item(int row, bool ascending);
    const DeviceRecord* get_item(int row, bool ascending) const;

    int current_row(bool ascending, bool& refreshed) const;
    int dup_ip_partner_row(bool ascending) const { return to_row(dup_ip_partner_, ascending); }
    int dup_mac_partner_row(bool ascending) const { return to_row(dup_mac_partner_, ascending); }

    // 1 when a record was inserted or an existing one refreshed, 0 when nothing changed or the
    // table is full.
    int add_or_refresh(const DeviceRecord& record);
    // New devices refused because the table was full, since it was last cleared (a device that
    // answers every cycle counts each time it is refused).
    std::uint64_t dropped_replies() const { return dropped_replies_; }

    // Marks the records whose devices missed too many cycles; returns how many.
    int age(bool counting);
    // Removes the highest remaining doomed record and returns its former row; -1 when none remain.
    int remove_next_doomed(bool ascending);

    // Stores the search type and deletes every record.
    void clear_for_search(SearchType search_type);
    int sort_key() const { return sort_key_; }
    void set_sort_key(int key);

    void set_aside_kept();
    void clear();
    void restore_kept();
    int kept_count() const { return static_cast<int>(kept_.size()); }

    void set_listener(TableListener* listener) { listener_ = listener; }

    SearchCriteria& criteria() { return criteria_; }
    const SearchCriteria& criteria() const { return criteria_; }

    // Column texts of a row (-1: the current record); empty text for a bad row.
    std::string model_text(int row, bool ascending) const;
    std::string ip_text(int row, bool ascending) const;
    std::string mac_text(int row, bool ascending) const;
    std::string host_name_text(int row, bool ascending) const;
    std::string kernel_text(int row, bool ascending) const;
    std::string ap_info_text(int row, bool ascending) const;
    // Field readers of a row (-1: the current record); 0 for a bad row.
    int dhcp(int row, bool ascending) const;
    int dup_ip(int row, bool ascending) const;
    int dup_mac(int row, bool ascending) const;

private:
    struct Place {
        bool found = false;
        int index = 0; // the record found, or where a new one goes
    };

    int to_row(int index, bool ascending) const;
    int to_index(int row, bool ascending) const;
    const DeviceRecord* row_or_current(int row, bool ascending) const;
    int compare_keys(const DeviceRecord& a, const DeviceRecord& b) const;
    Place find_place(const DeviceRecord& record) const;
    void mark_duplicates(int inserted);

    std::vector<std::unique_ptr<DeviceRecord>> entries_;
    std::vector<std::unique_ptr<DeviceRecord>> kept_;
    std::vector<std::uint16_t> doomed_;
    int current_ = -1;
    bool refreshed_ = false;
    int dup_ip_partner_ = -1;
    int dup_mac_partner_ = -1;
    int sort_key_ = SORT_IP;
    std::uint64_t dropped_replies_ = 0;
    SearchCriteria criteria_;
    TableListener* listener_ = nullptr;
};

// The text forms the device list shows.
std::string record_ip_text(const DeviceRecord& r);  // "a.b.c.d" or "a.b.c.d (e.f.g.h,i.j.k.l)"
std::string record_kernel_text(const DeviceRecord& r); // "V%d.%d", empty when both are 0
// The "Caution" column built from scratch: "@ " DHCP, "! " duplicated IP, "? " duplicated MAC,
// "+ " logged in, "< " being located, in that order.
std::string caution_markers(const DeviceRecord& r);

} // namespace nw
