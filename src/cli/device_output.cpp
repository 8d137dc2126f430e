/*
 * Turns discovery records into the tool's text and JSON output. describe_device gives the short
 * name used in messages, and record_to_json maps one record to an ordered object. Both printers
 * walk the table row by row in the chosen order: JSON through record_to_json, the text table
 * through the table's own column texts. Fixed-size text fields go through bounded_text with their
 * size.
 */
#include "device_output.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace nw::cli {

std::string describe_device(const DeviceRecord& r) {
    return bounded_text(r.model, sizeof r.model) + " " + format_ipv4(r.ip) + " (" + format_mac_always(r.mac) + ")";
}

// In the order of the record's fields, as the configuration commands print theirs.
nlohmann::ordered_json record_to_json(const DeviceRecord& r) {
    nlohmann::ordered_json extra = nlohmann::ordered_json::array();
    // At most three extra addresses. ip_count includes the main address, so a count of 3 lists
    // extra_ips[0] and [1], a count of 5 stops at three, and a count of 1 or less lists none.
    for (int i = 0; r.ip_count > 1 && i < r.ip_count - 1 && i < 3; ++i) extra.push_back(format_ipv4(r.extra_ips[i]));
    return {
        {"model", bounded_text(r.model, sizeof r.model)},
        {"ip", format_ipv4(r.ip)},
        {"mac", format_mac_always(r.mac)},
        {"kernel_major", r.kernel_major},
        {"kernel_minor", r.kernel_minor},
        {"ap_info", bounded_text(r.ap_info, sizeof r.ap_info)},
        {"host_name", bounded_text(r.host_name, sizeof r.host_name)},
        {"dhcp", r.dhcp != 0},
        {"serial_ports", r.serial_ports},
        {"protocol_level", r.protocol_level},
        {"dup_ip", r.dup_ip != 0},
        {"dup_mac", r.dup_mac != 0},
        {"port_status", bounded_text(r.port_status, 16)},
        {"ip_count", r.ip_count},
        {"extra_ips", extra},
        {"netmask", format_ipv4(r.netmask)},
        {"gateway", format_ipv4(r.gateway)},
        {"manual", r.manual != 0},
    };
}

void print_device_json(const DeviceTable& table, bool ascending, std::ostream& out) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int row = 0; row < table.count(); ++row) list.push_back(record_to_json(*table.get_item(row, ascending)));
    // Texts from devices are not guaranteed to be UTF-8; replace what is not.
    out << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

void print_device_table(const DeviceTable& table, bool ascending, std::ostream& out) {
    constexpr std::size_t kColumns = 8;
    using Row = std::array<std::string, kColumns>;
    std::vector<Row> rows;
    rows.push_back({"No.", "Caution", "Model", "IP Address", "MAC Address", "Host Name", "Kernel", "AP Information"});
    for (int row = 0; row < table.count(); ++row) {
        const DeviceRecord& r = *table.get_item(row, ascending);
        rows.push_back({std::to_string(row + 1), caution_markers(r), table.model_text(row, ascending),
                        table.ip_text(row, ascending), table.mac_text(row, ascending),
                        table.host_name_text(row, ascending), table.kernel_text(row, ascending),
                        table.ap_info_text(row, ascending)});
    }
    // Each width is the longest cell of its column, header included. A cell is padded to that
    // width plus two spaces: a 5-character "Model" in a column 12 wide gets 9 spaces.
    std::array<std::size_t, kColumns> width{};
    for (const Row& row : rows)
        for (std::size_t c = 0; c < kColumns; ++c) width[c] = std::max(width[c], row[c].size());
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < kColumns; ++c) {
            line += row[c];
            if (c + 1 < kColumns) line += std::string(width[c] - row[c].size() + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    }
}

} // namespace nw::cli
