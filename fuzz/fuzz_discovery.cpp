// Received datagrams: acceptance, decoding under every search filter, and merging into the table.
#include "discovery/device_table.h"
#include "discovery/management_packet.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size heap copy, so any read past the datagram shows under the sanitizers.
    std::vector<std::uint8_t> datagram(data, data + size);
    // An empty datagram is passed as nullptr with size zero.
    const std::uint8_t* bytes = datagram.empty() ? nullptr : datagram.data();
    const auto kind = nw::classify(bytes, datagram.size());
    // Inputs that classify does not accept go no further.
    if (!kind) return 0;
    if (*kind == nw::OP_RESET_ACK) {
        (void)nw::decode_reset_ack(bytes);
        return 0;
    }
    // The table is static, so records from earlier inputs stay and later inputs merge into them.
    static nw::DeviceTable table;
    // criteria[0] keeps its defaults. The other three set an IP list with a range, a MAC range,
    // and terminal-only, so each datagram is decoded under every filter.
    nw::SearchCriteria criteria[4];
    criteria[1].search_type = nw::SearchType::ip;
    criteria[1].singles = {nw::make_ipv4(198, 18, 1, 1)};
    criteria[1].ranges = {{nw::make_ipv4(198, 18, 2, 0), nw::make_ipv4(198, 18, 1, 0)}};
    criteria[2].search_type = nw::SearchType::mac;
    criteria[2].mac_range = true;
    criteria[3].terminal_only = true;
    for (const auto& c : criteria) {
        auto record = nw::decode_reply(bytes, c);
        if (!record) continue;
        table.add_or_refresh(*record);
        // This is the last row of the table after the merge.
        const int row = table.count() - 1;
        (void)table.ip_text(row, true);
        (void)table.ap_info_text(row, false);
        (void)table.model_text(-1, true);
        (void)nw::caution_markers(*record);
    }
    // Clearing at capacity keeps the static table from staying full across inputs.
    if (table.count() >= nw::DeviceTable::kCapacity) table.clear();
    table.age(true);
    // Removes every row that remove_next_doomed reports, until it returns a negative value.
    while (table.remove_next_doomed(true) >= 0) {
    }
    return 0;
}
