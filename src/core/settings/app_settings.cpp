/*
 * Moves the user's settings between a ProfileStore and the AppSettings and SearchCriteria
 * structures, key by key, with a default for each key. Lists are kept as a count key plus numbered
 * keys built by numbered(). load_settings turns the IP dialog's text entries into search criteria.
 * Saves run inside a ProfileStore::Batch so the file is written once; the IP dialog's entries are
 * saved separately by save_ip_dialog_entries.
 */
#include "settings/app_settings.h"

#include "discovery/search.h"
#include "platform/profile_store.h"

#include <cstdio>

namespace nw {

const char* const kCorruptedSettingsWarning =
    "Warning! Internal data for previous settings are corrupted! Please check registry settings at "
    "HKEY_CURRENT_USER\\Software\\Corvane\\Portlyn VX.X.X";

namespace {

constexpr const char* kSettings = "Settings";
constexpr const char* kOptions = "Options";
constexpr const char* kSearchByMac = "SEARCHBYMAC";
constexpr const char* kSearchByIpDlg = "SEARCHBYIPDLG";

// numbered("IPADDRESS", 3) gives "IPADDRESS_3". List keys start at 1.
std::string numbered(const char* key, int n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s_%d", key, n);
    return buf;
}

std::string without_spaces(const std::string& text) {
    std::string out;
    for (char ch : text)
        if (ch != ' ') out += ch;
    return out;
}

} // namespace

Ipv4 broadcast_from_profile(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    return make_ipv4(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF);
}

// The inverse of broadcast_from_profile, so a value read and then written back is unchanged.
std::int32_t broadcast_to_profile(Ipv4 ip) {
    const auto o = ipv4_octets(ip);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(o[0]) | static_cast<std::uint32_t>(o[1]) << 8 |
                                     static_cast<std::uint32_t>(o[2]) << 16 | static_cast<std::uint32_t>(o[3]) << 24);
}

std::vector<IpDialogEntry> load_ip_dialog_entries(const ProfileStore& store) {
    std::vector<IpDialogEntry> entries;
    const int count = store.get_int(kSearchByIpDlg, "IPCOUNTS", 0);
    // The 10000 cap bounds the loop however large the stored count is. A missing address reads as
    // 0.0.0.0.
    for (int n = 1; n <= count && n <= 10000; ++n) {
        IpDialogEntry e;
        e.text = without_spaces(store.get_string(kSearchByIpDlg, numbered("IPADDRESS", n), "0.0.0.0"));
        e.active = store.get_int(kSearchByIpDlg, numbered("IPADDRESSSTATE", n), 0) != 0;
        entries.push_back(std::move(e));
    }
    return entries;
}

int load_ip_dialog_rate(const ProfileStore& store) { return store.get_int(kSearchByIpDlg, "SEARCHBYRANGERATE", 10); }

void save_ip_dialog_entries(ProfileStore& store, const std::vector<IpDialogEntry>& entries, int rate,
                            int stored_count) {
    // Every write and delete below happens while batch lives.
    const ProfileStore::Batch batch(store); // one write of the file
    const int count = static_cast<int>(entries.size());
    store.write_int(kSearchByIpDlg, "IPCOUNTS", count);
    for (int n = 1; n <= count; ++n) {
        const IpDialogEntry& e = entries[static_cast<std::size_t>(n - 1)];
        store.write_string(kSearchByIpDlg, numbered("IPADDRESS", n), e.text);
        store.write_int(kSearchByIpDlg, numbered("IPADDRESSSTATE", n), e.active ? 1 : 0);
    }
    // Shrinking the list from 5 stored entries to 2 removes the keys of entries 3 to 5.
    for (int n = count + 1; n <= stored_count; ++n) {
        store.delete_key(kSearchByIpDlg, numbered("IPADDRESS", n));
        store.delete_key(kSearchByIpDlg, numbered("IPADDRESSSTATE", n));
    }
    store.write_int(kSearchByIpDlg, "SEARCHBYRANGERATE", rate);
}

void load_settings(const ProfileStore& store, AppSettings& s, SearchCriteria& c,
                   const std::function<void(const char* warning)>& warn) {
    s.broadcast = broadcast_from_profile(store.get_int("SEARCHBYBROADCAST", "BROADCASTADDRESS", -1));

    // The lists are cleared first, so loading into criteria already in use does not append to
    // them.
    c.singles.clear();
    c.ranges.clear();
    for (const IpDialogEntry& e : load_ip_dialog_entries(store)) {
        // Inactive entries stay in the dialog but take no part in the search.
        if (!e.active) continue;
        const std::size_t tilde = e.text.find('~');
        if (tilde == std::string::npos) {
            if (const auto ip = parse_ipv4(e.text)) c.singles.push_back(*ip);
            continue;
        }
        const auto lo = parse_ipv4(e.text.substr(0, tilde));
        const auto hi = parse_ipv4(e.text.substr(tilde + 1));
        if (!lo || !hi) continue; // unreadable text takes no part in a search
        if (ipv4_host(*hi) < ipv4_host(*lo)) {
            if (warn) warn(kCorruptedSettingsWarning);
            continue;
        }
        c.ranges.emplace_back(*lo, *hi);
    }
    c.range_rate = load_ip_dialog_rate(store);

    c.macs.clear();
    const int macs = store.get_int(kSearchByMac, "MACCOUNTS", 0);
    for (int n = 1; n <= macs && n <= 10000; ++n)
        if (const auto mac = parse_mac(store.get_string(kSearchByMac, numbered("SEARCHMACADDRESS", n), "")))
            c.macs.push_back(*mac);
    c.mac_range = store.get_int(kSearchByMac, "SEARCHBYRANGE", 0) != 0;
    // An unreadable bound falls back to the matching end of the full MAC range.
    c.mac_from = parse_mac(store.get_string(kSearchByMac, "FROM", "00:00:00:00:00:00"))
                     .value_or(MacAddress{0, 0, 0, 0, 0, 0});
    c.mac_to = parse_mac(store.get_string(kSearchByMac, "TO", "FF:FF:FF:FF:FF:FF"))
                   .value_or(MacAddress{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});

    s.search_type = static_cast<SearchType>(store.get_int(kSettings, "SEARCHTYPE", 1));
    // The search type is copied into the criteria too, so both structures agree after a load.
    c.search_type = s.search_type;
    s.sort_type = store.get_int(kSettings, "SORTTYPE", 4);
    s.search_seconds = store.get_int(kOptions, "SEARCHDEVICESECONDS", 0);
    s.nic_selection = store.get_int(kOptions, "NICSELECTION", 0);
    // At most 15 characters are kept, the length of the longest dotted address, 255.255.255.255.
    s.nic_bind_ip = store.get_string(kOptions, "NICBINDIP", "").substr(0, 15);
    s.show_tips = store.get_int(kOptions, "SHOWTIPS", 1);
    s.terminal_only = store.get_int(kOptions, "SHOWTERMINALSERVERONLY", 0);
    // Stored as an int in the settings and as a bool in the criteria.
    c.terminal_only = s.terminal_only != 0;
    s.operation_area = store.get_int("Linkora", "OPERATIONAREA", 2);
}

void save_settings(ProfileStore& store, const AppSettings& s, const SearchCriteria& c) {
    const ProfileStore::Batch batch(store); // one write of the file for all of them
    store.write_int("SEARCHBYBROADCAST", "BROADCASTADDRESS", broadcast_to_profile(s.broadcast));
    store.write_int(kSearchByMac, "MACCOUNTS", static_cast<int>(c.macs.size()));
    for (std::size_t i = 0; i < c.macs.size(); ++i)
        store.write_string(kSearchByMac, numbered("SEARCHMACADDRESS", static_cast<int>(i + 1)), format_mac_always(c.macs[i]));
    store.write_int(kSearchByMac, "SEARCHBYRANGE", c.mac_range ? 1 : 0);
    store.write_string(kSearchByMac, "FROM", format_mac_always(c.mac_from));
    store.write_string(kSearchByMac, "TO", format_mac_always(c.mac_to));
    store.write_int(kSettings, "SEARCHTYPE", static_cast<int>(s.search_type));
    store.write_int(kSettings, "SORTTYPE", s.sort_type);
    store.write_int(kOptions, "SEARCHDEVICESECONDS", s.search_seconds);
    store.write_int(kOptions, "NICSELECTION", s.nic_selection);
    // With NICSELECTION 0 the bind address is stored empty.
    store.write_string(kOptions, "NICBINDIP", s.nic_selection == 0 ? std::string() : s.nic_bind_ip.substr(0, 15));
    store.write_int(kOptions, "SHOWTIPS", s.show_tips);
    store.write_int(kOptions, "SHOWTERMINALSERVERONLY", s.terminal_only);
    store.write_int("Linkora", "OPERATIONAREA", s.operation_area);
}

int load_order_from_small(const ProfileStore& store) { return store.get_int(kSettings, "ORDERFROMSMALL", 1); }

void save_order_from_small(ProfileStore& store, int ascending) {
    store.write_int(kSettings, "ORDERFROMSMALL", ascending);
}

} // namespace nw
