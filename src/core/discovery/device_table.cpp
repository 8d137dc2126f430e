/*
 * Keeps the discovered devices as owned records in a vector sorted ascending by the current sort
 * key, with IP and MAC as tie-breaks. add_or_refresh finds a reply's place with find_place, then
 * either refreshes the stored record in place or inserts a copy and flags shared addresses with
 * mark_duplicates. age and remove_next_doomed run as a pair to drop silent devices. Around a
 * rescan, set_aside_kept, clear and restore_kept run in that order to carry login and locate state
 * across. Every change of rows is wrapped in listener calls, and current_ and the partner indices
 * name storage indices that the rest of the class maps to rows.
 */
#include "discovery/device_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace nw {

namespace {

// memcmp may return any magnitude, so the result is reduced to -1, 0 or 1 and callers can pass it
// on or compare it with zero.
int compare_bytes(const void* a, const void* b, std::size_t n) {
    const int c = std::memcmp(a, b, n);
    return (c > 0) - (c < 0);
}

int compare_ip(Ipv4 a, Ipv4 b) {
    const std::uint32_t x = ipv4_host(a), y = ipv4_host(b);
    return (x > y) - (x < y);
}

int compare_mac(const MacAddress& a, const MacAddress& b) { return compare_bytes(a.data(), b.data(), 6); }

// The fields from model through port_status: identity, kernel, AP information, gateway, netmask and
// status letters. A kept record hands its login and locate state only to a record equal in all of
// them.
bool same_reply_fields(const DeviceRecord& a, const DeviceRecord& b) {
    return same_identity(a, b) && a.kernel_major == b.kernel_major && a.kernel_minor == b.kernel_minor &&
           std::memcmp(a.ap_info, b.ap_info, sizeof a.ap_info) == 0 && a.gateway == b.gateway &&
           a.netmask == b.netmask && std::memcmp(a.port_status, b.port_status, sizeof a.port_status) == 0;
}

// The test add_or_refresh uses to decide whether a known device changed; port_status is not part
// of it, so a reply that differs only in its status letters changes nothing.
bool same_kernel_and_ap(const DeviceRecord& a, const DeviceRecord& b) {
    return a.kernel_major == b.kernel_major && a.kernel_minor == b.kernel_minor &&
           std::memcmp(a.ap_info, b.ap_info, sizeof a.ap_info) == 0;
}

} // namespace

// ip_count counts the primary address too, and at most 3 extra addresses are read; e.g. ip_count 3
// gives the primary plus extra_ips[0] and extra_ips[1].
std::string record_ip_text(const DeviceRecord& r) {
    std::string text = format_ipv4(r.ip);
    if (r.ip_count > 1) {
        text += " (";
        for (int i = 0; i < r.ip_count - 1 && i < 3; ++i) {
            if (i > 0) text += ",";
            text += format_ipv4(r.extra_ips[i]);
        }
        text += ")";
    }
    return text;
}

std::string record_kernel_text(const DeviceRecord& r) {
    // A 0.0 version shows as empty text rather than "V0.0".
    if (r.kernel_major == 0 && r.kernel_minor == 0) return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "V%d.%d", r.kernel_major, r.kernel_minor);
    return buf;
}

std::string caution_markers(const DeviceRecord& r) {
    std::string text;
    if (r.dhcp) text += "@ ";
    if (r.dup_ip) text += "! ";
    if (r.dup_mac) text += "? ";
    if (r.logged_in) text += "+ ";
    if (r.locate_tick != kNotLocating) text += "< ";
    return text;
}

// Reserving the full capacity up front means inserts and aging passes never reallocate these
// vectors within the 512-record limit.
DeviceTable::DeviceTable() {
    entries_.reserve(kCapacity);
    doomed_.reserve(kCapacity);
}

DeviceTable::~DeviceTable() = default;

// The mapping is its own inverse; e.g. with count 5 and descending order, index 1 is row 3 and row
// 3 is index 1. Out-of-range input, including current_ == -1, yields -1.
int DeviceTable::to_row(int index, bool ascending) const {
    if (index < 0 || index >= count()) return -1;
    return ascending ? index : count() - 1 - index;
}

int DeviceTable::to_index(int row, bool ascending) const {
    if (row < 0 || row >= count()) return -1;
    return ascending ? row : count() - 1 - row;
}

DeviceRecord* DeviceTable::get_item(int row, bool ascending) {
    const int index = to_index(row, ascending);
    return index < 0 ? nullptr : entries_[index].get();
}

const DeviceRecord* DeviceTable::get_item(int row, bool ascending) const {
    const int index = to_index(row, ascending);
    return index < 0 ? nullptr : entries_[index].get();
}

// Row -1 selects current_, which is already a storage index and needs no mapping.
const DeviceRecord* DeviceTable::row_or_current(int row, bool ascending) const {
    if (row == -1) return current_ >= 0 && current_ < count() ? entries_[current_].get() : nullptr;
    return get_item(row, ascending);
}

// refreshed reports whether the last add_or_refresh changed an existing record (true) or inserted
// one (false).
int DeviceTable::current_row(bool ascending, bool& refreshed) const {
    refreshed = refreshed_;
    return to_row(current_, ascending);
}

// Primary key first, then the tie-breaks of that key: IP then MAC, except that sorting by IP breaks
// ties by MAC alone and sorting by MAC by IP alone.
int DeviceTable::compare_keys(const DeviceRecord& a, const DeviceRecord& b) const {
    int c = 0;
    switch (sort_key_) {
    case SORT_HOST_NAME:
        // Only the first 16 bytes take part, even though host_name has 17 and model 20.
        c = compare_bytes(a.host_name, b.host_name, 16);
        break;
    case SORT_MODEL:
        c = compare_bytes(a.model, b.model, 16);
        break;
    case SORT_MAC:
        c = compare_mac(a.mac, b.mac);
        // Returns here so the MAC tie-break is not followed by a second IP-then-MAC pass below.
        return c != 0 ? c : compare_ip(a.ip, b.ip);
    case SORT_STATUS:
        c = compare_bytes(a.port_status, b.port_status, 16);
        break;
    case SORT_KERNEL:
        c = (a.kernel_major > b.kernel_major) - (a.kernel_major < b.kernel_major);
        if (c == 0) c = (a.kernel_minor > b.kernel_minor) - (a.kernel_minor < b.kernel_minor);
        break;
    case SORT_AP:
        c = compare_bytes(a.ap_info, b.ap_info, sizeof a.ap_info);
        break;
    case SORT_IP:
    default:
        c = compare_ip(a.ip, b.ip);
        return c != 0 ? c : compare_mac(a.mac, b.mac);
    }
    if (c != 0) return c;
    c = compare_ip(a.ip, b.ip);
    return c != 0 ? c : compare_mac(a.mac, b.mac);
}

DeviceTable::Place DeviceTable::find_place(const DeviceRecord& record) const {
    Place place;
    int lo = 0;
    int hi = count() - 1;
    bool run_found = false;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        // An identity match ends the search at once, whatever the keys say.
        if (same_identity(*entries_[mid], record)) return {true, mid};
        const int c = compare_keys(record, *entries_[mid]);
        if (c < 0) {
            hi = mid - 1;
        } else if (c > 0) {
            lo = mid + 1;
        } else {
            // All keys equal: the records can differ only in fields outside the keys (the model,
            // unless sorting by model). Look through the whole run of equal keys.
            int first = mid;
            while (first > 0 && compare_keys(record, *entries_[first - 1]) == 0) --first;
            int last = mid;
            while (last + 1 < count() && compare_keys(record, *entries_[last + 1]) == 0) ++last;
            for (int i = first; i <= last; ++i)
                if (same_identity(*entries_[i], record)) return {true, i};
            // Every record in the run has keys equal to the new one, so inserting anywhere inside
            // the run keeps the vector sorted.
            place.index = last;
            run_found = true;
            break;
        }
    }
    // Without an equal run, lo ends at the first entry whose keys are greater; e.g. keys 1, 3, 5
    // and a record with key 4 give index 2.
    if (!run_found) place.index = lo;
    // A record refreshed in place keeps its position even when its sort key (kernel, AP
    // information, status) changed, and a host name is not refreshed at all, so under those keys
    // the binary search can miss a device that is present. Inserting it again would list one
    // device twice, flagged as its own duplicate; a linear look over at most 512 identity keys
    // rules that out. Model, IP and MAC are part of the identity and never change in place, so
    // under those keys the search above is exact and a burst of new devices pays no linear look.
    if (sort_key_ == SORT_MODEL || sort_key_ == SORT_IP || sort_key_ == SORT_MAC) return place;
    for (int i = 0; i < count(); ++i)
        if (same_identity(*entries_[i], record)) return {true, i};
    return place;
}

int DeviceTable::add_or_refresh(const DeviceRecord& record) {
    // Partners and refreshed_ describe only this call, so they are reset before any early return.
    dup_ip_partner_ = -1;
    dup_mac_partner_ = -1;
    refreshed_ = false;

    // Row 0 is the same in both orders when the table is empty.
    if (entries_.empty()) {
        if (listener_) listener_->row_inserting(0);
        entries_.push_back(std::make_unique<DeviceRecord>(record));
        current_ = 0;
        if (listener_) listener_->row_inserted(0);
        return 1;
    }

    const Place place = find_place(record);
    if (place.found) {
        DeviceRecord& stored = *entries_[place.index];
        // Any reply from a known device restarts its aging, even when nothing else changes and 0
        // is returned.
        stored.missed_cycles = 0;
        if (same_kernel_and_ap(stored, record)) return 0;
        stored.kernel_major = record.kernel_major;
        stored.kernel_minor = record.kernel_minor;
        std::memcpy(stored.ap_info, record.ap_info, sizeof stored.ap_info);
        // Only the 16 letters are copied; the 4 trailing zero bytes stay as they were.
        std::memcpy(stored.port_status, record.port_status, 16);
        current_ = place.index;
        refreshed_ = true;
        return 1;
    }

    if (count() >= kCapacity) {
        ++dropped_replies_;
        return 0;
    }
    auto copy = std::make_unique<DeviceRecord>(record);
    // The reply's own flags are dropped; mark_duplicates sets them from what the table holds.
    copy->dup_ip = 0;
    copy->dup_mac = 0;
    // The row the record takes once inserted: in descending order, count (before) - index.
    const int row = listener_ ? (listener_->ascending() ? place.index : count() - place.index) : 0;
    if (listener_) listener_->row_inserting(row);
    entries_.insert(entries_.begin() + place.index, std::move(copy));
    current_ = place.index;
    // Runs after the insert, so the partner indices it stores are indices in the grown table.
    mark_duplicates(place.index);
    if (listener_) listener_->row_inserted(row);
    return 1;
}

// Flags the new record whenever any other record shares its IP or MAC. At most one other record
// per address kind gains a flag, and its index is kept as the partner so the view can redraw it.
// When every sharer is already flagged, the partner stays -1.
void DeviceTable::mark_duplicates(int inserted) {
    DeviceRecord& added = *entries_[inserted];
    for (int i = 0; i < count(); ++i) {
        if (i == inserted) continue;
        DeviceRecord& other = *entries_[i];
        if (other.ip == added.ip) {
            added.dup_ip = 1;
            if (!other.dup_ip && dup_ip_partner_ < 0) {
                other.dup_ip = 1;
                dup_ip_partner_ = i;
            }
        }
        if (other.mac == added.mac) {
            added.dup_mac = 1;
            if (!other.dup_mac && dup_mac_partner_ < 0) {
                other.dup_mac = 1;
                dup_mac_partner_ = i;
            }
        }
    }
}

// Manual records never age. Counting passes raise missed_cycles from 0 to 2, and add_or_refresh
// sets it back to 0; a record already at 2 when a pass starts is doomed. So a device silent
// through three counting passes is doomed on the third. A pass with counting false only dooms
// records already at 2. Indices are collected in ascending order and fit in 16 bits because of the
// 512 capacity.
int DeviceTable::age(bool counting) {
    doomed_.clear();
    for (int i = 0; i < count(); ++i) {
        DeviceRecord& r = *entries_[i];
        if (r.manual) continue;
        if (r.missed_cycles < 2) {
            if (counting) ++r.missed_cycles;
        } else {
            doomed_.push_back(static_cast<std::uint16_t>(i));
        }
    }
    return static_cast<int>(doomed_.size());
}

int DeviceTable::remove_next_doomed(bool ascending) {
    dup_ip_partner_ = -1;
    dup_mac_partner_ = -1;
    if (doomed_.empty()) return -1;
    // Highest index first, so the lower doomed indices stay valid.
    const int index = doomed_.back();
    doomed_.pop_back();
    // An index past the end is skipped, and the next one is tried.
    if (index >= count()) return remove_next_doomed(ascending);
    // Both rows are taken before the erase, while the index still names the record.
    const int row = to_row(index, ascending);

    // The copy is needed because the erase destroys the record, while its addresses and flags are
    // still read below.
    const DeviceRecord removed = *entries_[index];
    const int listener_row = listener_ ? to_row(index, listener_->ascending()) : -1;
    if (listener_) listener_->row_removing(listener_row);
    entries_.erase(entries_.begin() + index);
    if (current_ == index) current_ = -1;
    else if (current_ > index) --current_;

    // After the removal, if exactly one flagged record still shares the address, it has nothing
    // left to duplicate: its flag is cleared and its index reported. E.g. three records share an
    // IP and one is removed: two matches remain, both keep their flags, and -1 is returned. flag
    // is a pointer to the int member to test and clear.
    auto lone_partner = [&](auto same, auto flag) {
        int found = -1;
        int matches = 0;
        for (int i = 0; i < count(); ++i) {
            if (entries_[i].get()->*flag && same(*entries_[i])) {
                ++matches;
                found = i;
            }
        }
        if (matches != 1) return -1;
        entries_[found].get()->*flag = 0;
        return found;
    };
    if (removed.dup_ip)
        dup_ip_partner_ = lone_partner([&](const DeviceRecord& r) { return r.ip == removed.ip; },
                                       &DeviceRecord::dup_ip);
    if (removed.dup_mac)
        dup_mac_partner_ = lone_partner([&](const DeviceRecord& r) { return r.mac == removed.mac; },
                                        &DeviceRecord::dup_mac);
    if (listener_) listener_->row_removed(listener_row);
    return row;
}

void DeviceTable::clear_for_search(SearchType search_type) {
    criteria_.search_type = search_type;
    clear();
}

void DeviceTable::set_sort_key(int key) {
    // Choosing the current key again neither re-sorts nor resets the view.
    if (key == sort_key_) return;
    if (listener_) listener_->rows_resetting();
    sort_key_ = key;
    // Records with equal keys differ in their model; ordering those by the model bytes makes the
    // result the same whatever order the records had before.
    std::stable_sort(entries_.begin(), entries_.end(), [this](const auto& a, const auto& b) {
        const int c = compare_keys(*a, *b);
        return c != 0 ? c < 0 : std::memcmp(a->model, b->model, sizeof a->model) < 0;
    });
    // The re-sort leaves stored indices naming other records, so the current record and the
    // partners are dropped.
    current_ = -1;
    dup_ip_partner_ = -1;
    dup_mac_partner_ = -1;
    if (listener_) listener_->rows_reset();
}

void DeviceTable::set_aside_kept() {
    // Moving a record out leaves a null pointer in entries_, which erase_if then removes; kept_
    // stops growing at 512.
    auto keep = [](const std::unique_ptr<DeviceRecord>& r) {
        return r->logged_in || r->locate_tick != kNotLocating;
    };
    if (listener_) listener_->rows_resetting();
    for (auto& r : entries_)
        if (keep(r) && kept_.size() < static_cast<std::size_t>(kCapacity)) kept_.push_back(std::move(r));
    std::erase_if(entries_, [](const auto& r) { return !r; });
    current_ = -1;
    if (listener_) listener_->rows_reset();
}

// Leaves kept_ and criteria_ alone, so a rescan's kept records and the search type survive it.
void DeviceTable::clear() {
    if (listener_) listener_->rows_resetting();
    entries_.clear();
    doomed_.clear();
    current_ = -1;
    refreshed_ = false;
    dup_ip_partner_ = -1;
    dup_mac_partner_ = -1;
    dropped_replies_ = 0;
    if (listener_) listener_->rows_reset();
}

// Every entry equal to a kept record in all reply fields takes over its login and its locate tick,
// each only where the entry lacks it. The credentials copy 20 bytes of the 21-byte buffers. Kept
// records that match no entry are dropped with the rest by the final clear. No listener call is
// made here.
void DeviceTable::restore_kept() {
    for (const auto& kept : kept_) {
        for (auto& entry : entries_) {
            DeviceRecord& r = *entry;
            if (!same_reply_fields(r, *kept)) continue;
            if (kept->logged_in && !r.logged_in) {
                r.logged_in = 1;
                std::memcpy(r.user_name, kept->user_name, 20);
                std::memcpy(r.password, kept->password, 20);
                r.protocol_level = kept->protocol_level;
            }
            if (kept->locate_tick != kNotLocating && r.locate_tick == kNotLocating)
                r.locate_tick = kept->locate_tick;
        }
    }
    kept_.clear();
}

std::string DeviceTable::model_text(int row, bool ascending) const {
    const DeviceRecord* r = row_or_current(row, ascending);
    return r ? bounded_text(r->model, sizeof r->model) : std::string();
}

std::string DeviceTable::ip_text(int row, bool ascending) const {
    const DeviceRecord* r = row_or_current(row, ascending);
    return r ? record_ip_text(*r) : std::string();
}

std::string DeviceTable::mac_text(int row, bool ascending) const {
    const DeviceRecord* r = row_or_current(row, ascending);
    return r ? format_mac(r->mac) : std::string();
}

std::string DeviceTable::host_name_text(int row, bool ascending) const {
    const DeviceRecord* r = row_or_current(row, ascending);
    return r ? bounded_text(r->host_name, sizeof r->host_name) : std::string();
}

std::string DeviceTable::kernel_text(int row, bool ascending) const {
    const DeviceRecord* r = row_or_current(row, ascending);
    return r ? record_kernel_text(*r) : std::string();
}

std::string DeviceTable::ap_info_text(int row, bool ascending) const {
    const DeviceRecord* r = row_or_current(row, ascending);
    return r ? bounded_text(r->ap_info, sizeof r->ap_info) : std::string();
}

// A bad row and an unset flag both read as 0.
int DeviceTable::dhcp(int row, bool ascending) const {
    const DeviceRecord* r = row_or_current(row, ascending);
    return r ? r->dhcp : 0;
}

int DeviceTable::dup_ip(int row, bool ascending) const {
    const DeviceRecord* r = row_or_current(row, ascending);
    return r ? r->dup_ip : 0;
}

int DeviceTable::dup_mac(int row, bool ascending) const {
    const DeviceRecord* r = row_or_current(row, ascending);
    return r ? r->dup_mac : 0;
}

} // namespace nw
