// The user's discovery and display settings: read once when the program starts and written once
// when it ends, with the sections, keys, types and defaults operators' profiles already hold.
#pragma once

#include "discovery/management_packet.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nw {

class ProfileStore;

struct AppSettings {
    SearchType search_type = SearchType::broadcast; // "Settings" SEARCHTYPE
    int sort_type = 4;     // "Settings" SORTTYPE
    int order_from_small = 1; // "Settings" ORDERFROMSMALL (kept by the list view)
    int search_seconds = 0;   // "Options" SEARCHDEVICESECONDS
    int nic_selection = 0;    // "Options" NICSELECTION
    std::string nic_bind_ip;  // "Options" NICBINDIP
    int show_tips = 1;        // "Options" SHOWTIPS
    int terminal_only = 0;    // "Options" SHOWTERMINALSERVERONLY
    int operation_area = 2;   // "Linkora" OPERATIONAREA
    Ipv4 broadcast = kLimitedBroadcast; // "SEARCHBYBROADCAST" BROADCASTADDRESS
};

// BROADCASTADDRESS holds the 32-bit value whose bytes, lowest first, are the address bytes.
Ipv4 broadcast_from_profile(std::int32_t value);
std::int32_t broadcast_to_profile(Ipv4 ip);

// The criteria part lands in `criteria` (search type, IP singles and ranges with the rate, MAC
// list, range flag and bounds). A stored range with reversed bounds is reported once through
// `warn` (when given) and skipped.
void load_settings(const ProfileStore& store, AppSettings& settings, SearchCriteria& criteria,
                   const std::function<void(const char* warning)>& warn = {});
void save_settings(ProfileStore& store, const AppSettings& settings, const SearchCriteria& criteria);

// The list view's own key, read at construction and written when it goes.
int load_order_from_small(const ProfileStore& store);
void save_order_from_small(ProfileStore& store, int ascending);

// The IP search dialog's remembered entries ("SEARCHBYIPDLG"), also read at start for the
// active criteria.
struct IpDialogEntry {
    std::string text; // spaces removed
    bool active = false;
};
std::vector<IpDialogEntry> load_ip_dialog_entries(const ProfileStore& store);
int load_ip_dialog_rate(const ProfileStore& store);
// Writes the dialog's entries and rate; entries numbered past the new count (up to
// `stored_count`, what the dialog loaded) are deleted.
void save_ip_dialog_entries(ProfileStore& store, const std::vector<IpDialogEntry>& entries, int rate,
                            int stored_count);

// The text written when a reversed range is found in the settings.
extern const char* const kCorruptedSettingsWarning;

} // namespace nw
