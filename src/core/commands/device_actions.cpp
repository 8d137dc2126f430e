#include "commands/device_actions.h"

#include "discovery/device_list_markers.h"

#include <algorithm>
#include <cstring>

namespace nw {

namespace {

bool send_request(Workstation& w, const ManagementPacket& packet, DeviceRecord& record) {
    const bool sent = w.send(packet);
    // The entry goes at the next search cycle unless the device answers unchanged first. A request
    // that did not go out changed nothing on the device, so its entry stays as it was.
    if (sent) record.missed_cycles = 3;
    return sent;
}

void report_not_sent(Operator& op, const DeviceRecord& record) {
    op.message(OperatorText(udp_text::not_sent, device_text_args(record)), MessageKind::error);
}

// Sends the reboot request of a copy that carries its credentials; `record` is the table's.
Outcome reboot_one(Workstation& w, DeviceRecord& copy, DeviceRecord& record) {
    const bool sent = send_request(w, build_reboot(copy), record);
    std::memset(copy.password, 0, sizeof copy.password);
    return sent ? Outcome::done : Outcome::not_sent;
}

} // namespace

bool send_locate(Workstation& w, const DeviceRecord& record) { return w.send(build_locate(record)); }

LocateOutcome toggle_locate(CommandContext& c) {
    DeviceRecord* record = c.selection.first;
    if (record == nullptr || !c.workstation.has_endpoint()) return LocateOutcome::nothing;
    DiscoveryPause pause(c.workstation);
    if (record->locate_tick != kNotLocating) {
        record->locate_tick = kNotLocating;
        c.workstation.set_marker(*record, marker::locate, false);
        return LocateOutcome::stopped;
    }
    // Locating starts even when this first request did not go out: the tick repeats it.
    const bool sent = send_locate(c.workstation, *record);
    record->locate_tick = locate_stamp(c.workstation.now());
    c.workstation.set_marker(*record, marker::locate, true);
    return sent ? LocateOutcome::started : LocateOutcome::started_not_sent;
}

Outcome send_reboot(CommandContext& c, DeviceRecord& copy) {
    DiscoveryPause pause(c.workstation);
    if (!copy.logged_in && !ask_authorize(c, copy, 1)) return c.cancelled();
    return c.workstation.send(build_reboot(copy)) ? Outcome::done : Outcome::not_sent;
}

Report reboot(CommandContext& c) {
    Report report;
    c.workstation.hide_tip();
    DeviceRecord* first = c.selection.first;
    if (first == nullptr || !c.workstation.has_endpoint()) return report;
    const std::vector<DeviceRecord*> selected = c.selection.selected;
    // Discovery stays paused for the whole walk, the dialog and the notice included: no search
    // cycle may age out an entry the walk is about to visit.
    DiscoveryPause pause(c.workstation);

    // Credentials are always asked for, even for a device that is logged in.
    DeviceRecord copy = *first;
    copy.logged_in = 0;
    const auto answer = ask_authorize(c, copy, static_cast<int>(std::max<std::size_t>(selected.size(), 1)));
    if (!answer) {
        report.outcome = c.cancelled();
        return report;
    }
    copy.logged_in = 1;
    c.op.message(udp_text::restart_notice);
    report.devices.push_back({first, reboot_one(c.workstation, copy, *first)});

    if (answer->apply_to_all) {
        for (DeviceRecord* record : selected) {
            if (record == first) continue;
            DeviceRecord other = *record;
            // A logged-in device keeps its own stored credentials.
            if (!other.logged_in) {
                set_credentials(other, answer->user_name, answer->password);
                other.logged_in = 1;
            }
            report.devices.push_back({record, reboot_one(c.workstation, other, *record)});
        }
    }
    pause.release();

    for (const DeviceOutcome& d : report.devices)
        if (d.outcome == Outcome::not_sent) report_not_sent(c.op, *d.record);
    report.conclude();
    return report;
}

Report erase(CommandContext& c) {
    Report report;
    if (!c.op.ask_ok_cancel(erase_text::specific_models)) {
        report.outcome = Outcome::cancelled;
        return report;
    }
    c.workstation.hide_tip();
    DeviceRecord* record = c.selection.first;
    if (record == nullptr) return report;
    DiscoveryPause pause(c.workstation);
    if (!c.workstation.has_endpoint()) return report;
    if (const auto confirmed = c.ask(EraseConfirmPrompt{}); !confirmed || !*confirmed) {
        report.outcome = c.cancelled();
        return report;
    }
    DeviceRecord copy = *record;
    if (!copy.logged_in && !ask_authorize(c, copy, 1)) {
        report.outcome = c.cancelled();
        return report;
    }
    const bool sent = send_request(c.workstation, build_erase(copy), *record);
    std::memset(copy.password, 0, sizeof copy.password);
    pause.release();
    report.devices.push_back({record, sent ? Outcome::done : Outcome::not_sent});
    report.conclude();
    if (!sent) {
        report_not_sent(c.op, *record);
        return report;
    }
    (void)c.ask(ErasingFlashPrompt{});
    return report;
}

} // namespace nw
