#include "commands/device_actions.h"

#include "commands/login_commands.h"
#include "discovery/device_list_markers.h"

#include <algorithm>
#include <cstring>

namespace nw {

namespace {

bool send_request(UdpCommandHost& host, const ManagementPacket& packet, DeviceRecord& record) {
    const bool sent = host.send(packet);
    // The entry goes at the next search cycle unless the device answers unchanged first. A request
    // that did not go out changed nothing on the device, so its entry stays as it was.
    if (sent) record.missed_cycles = 3;
    return sent;
}

void report_not_sent(Operator& op, const DeviceRecord& record) {
    op.message(OperatorText(udp_text::not_sent, device_text_args(record)), MessageKind::error);
}

// Sends the reboot request of a copy that carries its credentials; `record` is the table's.
bool reboot_one(UdpCommandHost& host, DeviceRecord& copy, DeviceRecord& record) {
    const bool sent = send_request(host, build_reboot(copy), record);
    std::memset(copy.password, 0, sizeof copy.password);
    return sent;
}

} // namespace

bool send_locate(UdpCommandHost& host, const DeviceRecord& record) { return host.send(build_locate(record)); }

LocateOutcome toggle_locate(UdpCommandHost& host) {
    DeviceRecord* record = host.first();
    if (record == nullptr || !host.has_endpoint()) return LocateOutcome::nothing;
    host.pause(false);
    LocateOutcome outcome;
    if (record->locate_tick == kNotLocating) {
        // Locating starts even when this first request did not go out: the tick repeats it.
        const bool sent = send_locate(host, *record);
        record->locate_tick = locate_stamp(host.now());
        host.set_marker(*record, marker::locate, true);
        outcome = sent ? LocateOutcome::started : LocateOutcome::started_not_sent;
    } else {
        record->locate_tick = kNotLocating;
        host.set_marker(*record, marker::locate, false);
        outcome = LocateOutcome::stopped;
    }
    host.resume();
    return outcome;
}

CommandOutcome send_reboot(UdpCommandHost& host, Operator& op, DeviceRecord& copy) {
    host.pause(false);
    CommandOutcome outcome = CommandOutcome::cancelled;
    if (copy.logged_in || ask_authorize(op, copy, 1)) {
        const bool sent = host.send(build_reboot(copy));
        outcome = sent ? CommandOutcome::sent : CommandOutcome::not_sent;
    }
    host.resume();
    return outcome;
}

RebootReport reboot(UdpCommandHost& host, Operator& op) {
    RebootReport report;
    host.hide_tip();
    DeviceRecord* first = host.first();
    if (first == nullptr || !host.has_endpoint()) return report;
    const std::vector<DeviceRecord*> selected = host.selected();
    // Discovery stays paused for the whole walk, the dialog and the notice included: no search
    // cycle may age out an entry the walk is about to visit.
    host.pause(false);

    // Credentials are always asked for, even for a device that is logged in.
    DeviceRecord copy = *first;
    copy.logged_in = 0;
    const auto answer = ask_authorize(op, copy, static_cast<int>(std::max<std::size_t>(selected.size(), 1)));
    if (!answer) {
        host.resume();
        report.outcome = CommandOutcome::cancelled;
        return report;
    }
    copy.logged_in = 1;
    op.message(udp_text::restart_notice);
    report.devices.push_back({first, reboot_one(host, copy, *first)});

    if (answer->apply_to_all) {
        for (DeviceRecord* record : selected) {
            if (record == first) continue;
            DeviceRecord other = *record;
            // A logged-in device keeps its own stored credentials.
            if (!other.logged_in) {
                set_credentials(other, answer->user_name, answer->password);
                other.logged_in = 1;
            }
            report.devices.push_back({record, reboot_one(host, other, *record)});
        }
    }
    host.resume();

    report.outcome = CommandOutcome::sent;
    for (const RebootResult& r : report.devices) {
        if (r.sent) continue;
        report.outcome = CommandOutcome::not_sent;
        report_not_sent(op, *r.record);
    }
    return report;
}

CommandOutcome erase(UdpCommandHost& host, Operator& op) {
    if (!op.ask_ok_cancel(erase_text::specific_models)) return CommandOutcome::cancelled;
    host.hide_tip();
    DeviceRecord* record = host.first();
    if (record == nullptr) return CommandOutcome::nothing;
    host.pause(false);
    if (!host.has_endpoint()) {
        host.resume();
        return CommandOutcome::nothing;
    }
    if (!op.ask_erase_confirm()) {
        host.resume();
        return CommandOutcome::cancelled;
    }
    DeviceRecord copy = *record;
    if (!copy.logged_in && !ask_authorize(op, copy, 1)) {
        host.resume();
        return CommandOutcome::cancelled;
    }
    const bool sent = send_request(host, build_erase(copy), *record);
    std::memset(copy.password, 0, sizeof copy.password);
    host.resume();
    if (!sent) {
        report_not_sent(op, *record);
        return CommandOutcome::not_sent;
    }
    op.show_erasing_flash();
    return CommandOutcome::sent;
}

} // namespace nw
