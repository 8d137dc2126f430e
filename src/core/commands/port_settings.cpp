/*
 * Checks a requested serial port number against the device and runs one port's
 * read-modify-write-confirm cycle. The current settings are read, the caller's change is applied
 * to a copy, the copy is written, and the device's echo is compared field by field to decide
 * between done and refused.
 */
#include "commands/port_settings.h"

#include "common/fixed_text.h"
#include "config/config_types.h"

namespace nw {

std::optional<std::string> check_port_number(const DeviceRecord& device, int port) {
    if (port < 1 || port > kMaxPortNumber) return std::string("the serial port number must be from 1 to 255");
    // A port count of 0 means the count is unknown, so only the 1 … kMaxPortNumber range applies.
    // With a count of 2 and port 3 the text reads "<model> <ip> has 2 serial ports, not 3".
    if (device.serial_ports > 0 && static_cast<std::uint32_t>(port) > device.serial_ports) {
        const std::uint32_t n = device.serial_ports;
        return bounded_text(device.model, sizeof device.model) + " " + format_ipv4(device.ip) + " has " +
               std::to_string(n) + " serial port" + (n == 1 ? "" : "s") + ", not " + std::to_string(port);
    }
    return std::nullopt;
}

PortWrite write_port_settings(const DeviceRecord& device, int port, const std::function<void(PortSettings&)>& change,
                              const ConfigContext& context) {
    PortWrite w;
    // When the read fails, w.report still describes the read, so the outcome names the read step.
    const auto current = get_port_settings(device, port, context, &w.report);
    if (!current) {
        w.read_failed = true;
        w.outcome = outcome_of(w.report);
        return w;
    }
    PortSettings wanted = *current;
    change(wanted);
    w.asked = wanted;
    // The report is cleared so that it, and the outcome taken from it, describe only the write
    // step.
    w.report = {};
    if (!set_port_settings(device, port, &wanted, context, &w.report, &w.reported)) {
        w.outcome = outcome_of(w.report);
        return w;
    }
    // Tells unconfirmed_fields whether the type was among the fields the device echoed.
    const bool type_sent = w.report.seen & seen::type;
    w.differing = unconfirmed_fields(w.asked, w.reported, w.report.seen, type_sent,
                                     is_lu_family(resolve_config_type(device, context.catalog)));
    // A single differing field turns a successful write into refused.
    w.outcome = w.differing.empty() ? Outcome::done : Outcome::refused;
    return w;
}

} // namespace nw
