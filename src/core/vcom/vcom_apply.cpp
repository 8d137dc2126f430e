/*
 * Builds the link settings for each mapped port of a listed device, sends them through the
 * configuration exchange and checks the device's answer against what was sent. run_vcom_apply
 * walks devices and ports and calls apply_port. apply_port makes a DeviceRecord with
 * vcom_device_record, resolves the configuration type to choose between the extension layout of
 * the LU family and the plain link_port/link_ip fields, and hands make_vcom_link_settings to
 * exchange_link_settings as the edit applied to the settings read from the port. same_settings
 * then compares the two sides after a few fields have been made to agree.
 */
#include "vcom/vcom_apply.h"

#include "common/fixed_text.h"
#include "platform/log.h"

#include <cstring>

namespace nw {

namespace {

// Low byte first: put_le16(p, 4660) writes 0x34, then 0x12.
void put_le16(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_le32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Compares field by field rather than whole structs, so padding bytes play no part; alias and ext
// are compared over their whole size, which is why make_vcom_link_settings zeroes ext past
// ext_len.
bool same_settings(const PortSettings& a, const PortSettings& b) {
    return a.type == b.type && a.type_caps == b.type_caps && a.baud == b.baud && a.data_bits == b.data_bits &&
           a.stop_bits == b.stop_bits && a.parity == b.parity && a.lan_port == b.lan_port &&
           a.sn_delim_kind == b.sn_delim_kind && a.sn_delim_value == b.sn_delim_value &&
           a.ns_delim_kind == b.ns_delim_kind && a.ns_delim_value == b.ns_delim_value &&
           a.new_delimiter == b.new_delimiter && a.sn_flags == b.sn_flags && a.sn_timer == b.sn_timer &&
           a.sn_len == b.sn_len && a.sn_char1 == b.sn_char1 && a.sn_char2 == b.sn_char2 &&
           a.sn_spare == b.sn_spare && a.sn_max_bytes == b.sn_max_bytes && a.ns_flags == b.ns_flags &&
           a.ns_timer == b.ns_timer && a.ns_len == b.ns_len && a.ns_char1 == b.ns_char1 &&
           a.ns_char2 == b.ns_char2 && a.ns_spare == b.ns_spare && a.ns_max_bytes == b.ns_max_bytes &&
           a.flow_control == b.flow_control && a.keep_serial_buffer == b.keep_serial_buffer &&
           a.virtual_com == b.virtual_com && a.extra_word == b.extra_word &&
           std::memcmp(a.alias, b.alias, sizeof a.alias) == 0 && a.link_mode == b.link_mode &&
           a.link_ip == b.link_ip && a.link_port == b.link_port && a.filter_ip == b.filter_ip &&
           a.udp_local_port == b.udp_local_port && std::memcmp(a.ext, b.ext, sizeof a.ext) == 0 &&
           a.ext_len == b.ext_len;
}

} // namespace

// Texts are cut to the record's fixed buffers; an IP text that does not parse leaves r.ip as the
// record's default, and download_type keeps only its low 8 bits as protocol_level.
DeviceRecord vcom_device_record(const VcomDevice& device, const std::string& password) {
    DeviceRecord r;
    put_bounded_text(r.model, sizeof r.model, device.model_text());
    put_bounded_text(r.host_name, sizeof r.host_name, device.host_name_text());
    put_bounded_text(r.password, sizeof r.password, password);
    if (const auto ip = parse_ipv4(device.ip())) r.ip = *ip;
    r.protocol_level = static_cast<std::uint8_t>(device.download_type);
    r.serial_ports = static_cast<std::uint32_t>(device.port_count);
    return r;
}

void make_vcom_link_settings(const VcomDevice& d, int port, Ipv4 pc_address, bool lu_family,
                             PortSettings& wanted) {
    // port counts from 1 and is not checked here; apply_port checks it against port_count first.
    const auto k = static_cast<std::size_t>(port - 1);
    // Any mode other than 1 becomes 2. changed is taken before link_mode is overwritten, so the
    // tail defaults are written only when the port switches mode; otherwise the bytes read from
    // the device stay.
    const std::uint8_t mode = d.mode[k] == 1 ? 1 : 2;
    const bool changed = mode != wanted.link_mode;
    const auto tcp_port = static_cast<std::uint32_t>(d.tcp_port[k]);
    wanted.link_mode = mode;
    // Enabled ports get 1; disabled and any other state get 2.
    wanted.virtual_com = d.state[k] == kVcomPortEnabled ? 1 : 2;
    if (lu_family) {
        // Server layout, 11 bytes: bytes 0-1 hold the TCP port, 2-6 zero, 7-10 the value 1.
        if (mode == 1) {
            wanted.ext_len = 11;
            put_le16(wanted.ext, tcp_port);
            if (changed) {
                put_le32(wanted.ext + 2, 0); // no filter, no filter address
                wanted.ext[6] = 0;
                put_le32(wanted.ext + 7, 1); // one connection at a time
            }
        } else {
            // Client layout, 13 bytes: bytes 0-3 hold the workstation address, 4-5 the TCP port,
            // 6-12 zero.
            wanted.ext_len = 13;
            std::memcpy(wanted.ext, &pc_address, 4); // network order, as on the wire
            put_le16(wanted.ext + 4, tcp_port);
            if (changed) {
                put_le32(wanted.ext + 6, 0); // no second destination
                put_le16(wanted.ext + 10, 0);
                wanted.ext[12] = 0;
            }
        }
        if (wanted.ext_len >= 1 && wanted.ext_len <= 255)
            std::memset(wanted.ext + wanted.ext_len, 0, sizeof wanted.ext - wanted.ext_len);
    } else {
        // Other families carry the port in link_port; only a client gets link_ip, a server keeps
        // the one read.
        wanted.link_port = static_cast<std::uint16_t>(tcp_port);
        if (mode == 2) wanted.link_ip = pc_address;
    }
}

// A port outside 1..port_count, or one without a mapping, returns 1 without any contact with the
// device.
int apply_port(const VcomDevice& device, int port, const VcomApplySettings& settings) {
    if (port < 1 || port > device.port_count) return 1;
    if (device.map_com[static_cast<std::size_t>(port - 1)] == 0) return 1;
    // Both callbacks are optional: without them the password is empty and the address is 0.
    const std::string password = settings.password ? settings.password(device.ip()) : std::string();
    const DeviceRecord record = vcom_device_record(device, password);
    const Ipv4 pc = settings.pc_address ? settings.pc_address(record.ip) : 0;
    const bool lu = is_lu_family(resolve_config_type(record, settings.config.catalog));
    PortSettings wanted, reported;
    const int sent = exchange_link_settings(
        record, port, [&](PortSettings& w) { make_vcom_link_settings(device, port, pc, lu, w); }, wanted,
        reported, settings.config);
    if (sent < 0) return -1;
    // A virtual_com of 0 counts as 2 on both sides, so 0 against 2 is no difference.
    if (wanted.virtual_com == 0) wanted.virtual_com = 2;
    if (reported.virtual_com == 0) reported.virtual_com = 2;
    // new_delimiter and ext_len are copied across so they never fail the comparison; the ext bytes
    // themselves still count.
    reported.new_delimiter = wanted.new_delimiter;
    wanted.ext_len = reported.ext_len;
    const bool same = same_settings(wanted, reported);
    if (!same)
        log_line(LogCategory::vcom, "port %d of %s holds other link settings than were sent", port,
                 device.ip().c_str());
    return same ? 1 : 0;
}

// stop is checked before each device and each port. In the disabling mode the state is written
// into the list entry before the apply, so virtual_com 2 is sent and the entry stays disabled
// afterwards.
void run_vcom_apply(const std::vector<VcomDevice*>& devices, bool disabling,
                    const VcomApplySettings& settings, const VcomApplyEvents& events,
                    const std::atomic<bool>& stop) {
    for (VcomDevice* d : devices) {
        if (stop) break;
        for (int k = 1; k <= d->port_count && !stop; ++k) {
            if (events.applying) events.applying(*d, k);
            if (disabling) d->state[static_cast<std::size_t>(k - 1)] = kVcomPortDisabled;
            const int result = apply_port(*d, k, settings);
            // A result of 1 raises no event; 0 and -1 both reach failed.
            if (result <= 0 && events.failed) events.failed(*d, k, result);
        }
        d->applied = 1;
    }
}

} // namespace nw
