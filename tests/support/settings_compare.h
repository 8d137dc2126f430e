// Field-by-field comparison of the configuration blocks, naming each field that differs, so a
// failing test says which value a round trip lost.
#pragma once

#include "config/port_settings.h"
#include "common/fixed_text.h"

#include <cstring>
#include <string>
#include <vector>

namespace nw::testing {

// Gives one entry for each compared field where a and b differ. Numeric fields give their name and
// both values, such as "baud 9600 vs 115200"; alias and ext give only their name. An empty result
// means every compared field agrees.
inline std::vector<std::string> port_differences(const PortSettings& a, const PortSettings& b) {
    std::vector<std::string> out;
// The macro turns the field's name into text with #f and passes both values to std::to_string, so
// only numeric fields can go through it.
#define NW_CMP(f)                                                                                            \
    if (a.f != b.f) out.push_back(#f " " + std::to_string(a.f) + " vs " + std::to_string(b.f))
    NW_CMP(type);
    NW_CMP(type_caps);
    NW_CMP(baud);
    NW_CMP(data_bits);
    NW_CMP(stop_bits);
    NW_CMP(parity);
    NW_CMP(lan_port);
    NW_CMP(sn_delim_kind);
    NW_CMP(sn_delim_value);
    NW_CMP(ns_delim_kind);
    NW_CMP(ns_delim_value);
    NW_CMP(new_delimiter);
    NW_CMP(sn_flags);
    NW_CMP(sn_timer);
    NW_CMP(sn_len);
    NW_CMP(sn_char1);
    NW_CMP(sn_char2);
    NW_CMP(sn_max_bytes);
    NW_CMP(ns_flags);
    NW_CMP(ns_timer);
    NW_CMP(ns_len);
    NW_CMP(ns_char1);
    NW_CMP(ns_char2);
    NW_CMP(ns_max_bytes);
    NW_CMP(flow_control);
    NW_CMP(keep_serial_buffer);
    NW_CMP(virtual_com);
    NW_CMP(extra_word);
    NW_CMP(link_mode);
    NW_CMP(link_ip);
    NW_CMP(link_port);
    NW_CMP(filter_ip);
    NW_CMP(udp_local_port);
    NW_CMP(ext_len);
#undef NW_CMP
    // alias goes through bounded_text with its array size rather than a plain string compare. ext
    // is compared byte for byte over its whole array, so bytes past ext_len count as well.
    if (bounded_text(a.alias, sizeof a.alias) != bounded_text(b.alias, sizeof b.alias)) out.push_back("alias");
    if (std::memcmp(a.ext, b.ext, sizeof a.ext) != 0) out.push_back("ext");
    return out;
}

inline std::vector<std::string> info_differences(const DeviceInfo& a, const DeviceInfo& b) {
    std::vector<std::string> out;
    // The text fields are reported by name only, without their values, and each read is limited to
    // the field's own array size.
    const auto text = [&](const char* name, const char* x, const char* y, std::size_t size) {
        if (bounded_text(x, size) != bounded_text(y, size)) out.push_back(name);
    };
    text("model", a.model, b.model, sizeof a.model);
    text("snmp_name", a.snmp_name, b.snmp_name, sizeof a.snmp_name);
    text("snmp_location", a.snmp_location, b.snmp_location, sizeof a.snmp_location);
    text("snmp_contact", a.snmp_contact, b.snmp_contact, sizeof a.snmp_contact);
    // Addresses and the port count are compared as plain values and reported by name.
    if (a.ip != b.ip) out.push_back("ip");
    if (a.netmask != b.netmask) out.push_back("netmask");
    if (a.gateway != b.gateway) out.push_back("gateway");
    if (a.ports != b.ports) out.push_back("ports");
    return out;
}

} // namespace nw::testing
