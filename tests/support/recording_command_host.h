// A device list and workstation for the one-datagram commands in tests: a plain device table, a
// chosen focused row and selection, and a record of everything the command did to the list
// (requests sent, markers, pausing). Opens no socket.
#pragma once

#include "commands/command_context.h"
#include "commands/device_actions.h"
#include "commands/network_settings.h"
#include "scripted_operator.h"
#include "discovery/device_table.h"

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace nw::testing {

// A record as a device reply makes it: model, address, mask, MAC ending in `mac_last`, user "admin".
inline DeviceRecord make_device(const char* model, const char* ip, std::uint8_t mac_last,
                                const char* netmask = "255.255.0.0") {
    DeviceRecord r;
    std::strncpy(r.model, model, 16);
    r.ip = *parse_ipv4(ip);
    r.netmask = *parse_ipv4(netmask);
    r.gateway = *parse_ipv4("198.18.0.1");
    r.mac = {0x02, 0x4E, 0x57, 0x10, 0x00, mac_last};
    r.serial_ports = 1;
    std::strcpy(r.user_name, "admin");
    return r;
}

inline void log_in(DeviceRecord& r, const char* password) {
    std::strncpy(r.password, password, 20);
    r.logged_in = 1;
}

class RecordingCommandHost : public Workstation {
public:
    DeviceTable table;
    int focused_row = -1;             // focused and selected; -1 none
    std::vector<int> selected_rows;   // list order
    bool endpoint = true;
    std::set<int> failing_sends;      // indices (from 0) of sends that do not go out
    std::uint32_t clock = 100000;
    Ipv4 workstation = make_ipv4(198, 18, 0, 1);
    std::vector<ManagementPacket> sent; // every request handed to send, also those that failed
    std::vector<std::string> events;    // "pause", "pause+ticks", "resume_receiving", "send", "resume", "hide_tip"
    std::vector<std::string> markers;   // "+< row 2" / "-< row 2"
    std::function<void()> on_send;      // runs inside send, before it returns

    // Adds a record; returns its row (ascending).
    int add(const DeviceRecord& r) {
        table.add_or_refresh(r);
        for (int row = 0; row < table.count(); ++row)
            if (same_identity(*table.get_item(row, true), r)) return row;
        return -1;
    }
    DeviceRecord& at(int row) { return *table.get_item(row, true); }
    int row_of(const DeviceRecord& r) {
        for (int row = 0; row < table.count(); ++row)
            if (table.get_item(row, true) == &r) return row;
        return -1;
    }
    // Pauses and resumes balance, and nothing is left paused.
    bool balanced() const {
        int depth = 0;
        for (const auto& e : events) {
            if (e.rfind("pause", 0) == 0) ++depth;
            if (e == "resume") --depth;
            if (depth < 0 || depth > 1) return false;
        }
        return depth == 0;
    }

    DeviceRecord* first() { return focused_row >= 0 ? table.get_item(focused_row, true) : nullptr; }
    std::vector<DeviceRecord*> selected() {
        std::vector<DeviceRecord*> out;
        for (int row : selected_rows) out.push_back(table.get_item(row, true));
        return out;
    }
    bool has_endpoint() override { return endpoint; }
    bool send(const ManagementPacket& packet) override {
        events.push_back("send");
        sent.push_back(packet);
        if (on_send) on_send();
        return failing_sends.count(static_cast<int>(sent.size()) - 1) == 0;
    }
    std::uint32_t now() override { return clock; }
    Ipv4 requester() override { return workstation; }
    void set_marker(DeviceRecord& r, std::string_view m, bool on) override {
        markers.push_back(std::string(on ? "+" : "-") + std::string(m.substr(0, 1)) + " row " + std::to_string(row_of(r)));
    }
    void hide_tip() override { events.push_back("hide_tip"); }
    void pause(bool ticks) override { events.push_back(ticks ? "pause+ticks" : "pause"); }
    void resume_receiving() override { events.push_back("resume_receiving"); }
    void resume() override { events.push_back("resume"); }

    // A command's context over this list, with the operator's forms.
    CommandContext context(ScriptedOperator& op) {
        CommandContext c(op, *this);
        c.forms = op.forms;
        c.selection = {selected(), first()};
        return c;
    }
};

// The commands as tests run them on the list.
inline LocateOutcome toggle_locate(RecordingCommandHost& host) {
    ScriptedOperator op;
    CommandContext c = host.context(op);
    return nw::toggle_locate(c);
}
inline Report reboot(RecordingCommandHost& host, ScriptedOperator& op) {
    CommandContext c = host.context(op);
    return nw::reboot(c);
}
inline Outcome send_reboot(RecordingCommandHost& host, ScriptedOperator& op, DeviceRecord& copy) {
    CommandContext c = host.context(op);
    return nw::send_reboot(c, copy);
}
inline Outcome erase(RecordingCommandHost& host, ScriptedOperator& op) {
    CommandContext c = host.context(op);
    return nw::erase(c).outcome;
}
inline Outcome network_settings(RecordingCommandHost& host, ScriptedOperator& op, const AddressProbe& probe) {
    CommandContext c = host.context(op);
    return nw::network_settings(c, probe).outcome;
}

} // namespace nw::testing
