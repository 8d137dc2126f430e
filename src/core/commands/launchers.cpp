/*
 * Opens outside tools for the first selected device: its web page in a browser, a Telnet session
 * in a terminal, or a ping console run by this same program. Each command returns a one-device
 * report. The launcher comes from the context when one is set, else from the system default.
 */
#include "commands/launchers.h"

#include "tools/launchers.h"
#include "tools/reachability.h"

#include <cerrno>
#include <cstring>

namespace nw {

namespace {

constexpr std::uint16_t kWebPort = 80;

Launcher& launcher_of(CommandContext& c) {
    return c.launcher ? *c.launcher : system_launcher();
}

Report single(DeviceRecord* record, Outcome outcome) {
    Report report;
    report.devices.push_back({record, outcome});
    report.conclude();
    return report;
}

// Starts `argv` in a terminal; says why when no terminal or the start failed.
Outcome start_in_terminal(CommandContext& c, const std::vector<std::string>& argv) {
    // No terminal command means there is no terminal to use, so the outcome is not_supported. A
    // nonzero start result is an errno value, shown through strerror, and gives not_sent.
    Launcher& launcher = launcher_of(c);
    const auto command = terminal_command(argv, launcher.environment());
    if (!command) {
        c.op.message(launch_text::no_terminal, MessageKind::warning);
        return Outcome::not_supported;
    }
    if (const int error = launcher.start(*command); error != 0) {
        c.op.message({launch_text::not_started, {command->front(), std::strerror(error)}},
                     MessageKind::warning);
        return Outcome::not_sent;
    }
    return Outcome::done;
}

} // namespace

WebProbe tcp_web_probe() {
    // A nonzero result from connect_retry on port 80 counts as connected. If the channel fails to
    // open, false is returned without a close.
    return [](Ipv4 ip, const ChannelTimings& timings) {
        TcpChannel channel(timings);
        if (!channel.open()) return false;
        const bool connected = channel.connect_retry(ip, kWebPort) != 0;
        channel.close();
        return connected;
    };
}

Report config_by_browser(CommandContext& c, const WebProbe& probe) {
    DeviceRecord* device = c.selection.first;
    if (device == nullptr) return {};
    if (!c.pass_reachability_gate(*device)) return single(device, Outcome::skipped);
    bool answered = false;
    const Ipv4 ip = device->ip;
    c.op.run_blocking(launch_text::probing_web,
                      [&](const std::atomic<bool>&) { answered = probe(ip, c.exchange.timings); });
    if (!answered) c.op.message(launch_text::no_web, MessageKind::warning);
    // The page is opened even so: the probe may have been refused by a filter the browser passes.
    const std::string url = device_url(ip);
    if (!launcher_of(c).open_url(url)) {
        c.op.message({launch_text::no_browser, {url}}, MessageKind::warning);
        return single(device, Outcome::not_sent);
    }
    // Answered gives done; a page opened without an answer gives not_supported.
    return single(device, answered ? Outcome::done : Outcome::not_supported);
}

Report config_by_telnet(CommandContext& c) {
    DeviceRecord* device = c.selection.first;
    if (device == nullptr) return {};
    if (!c.pass_reachability_gate(*device)) return single(device, Outcome::skipped);
    // The telnet program is looked up before any terminal is tried.
    if (!launcher_of(c).environment().find_program("telnet")) {
        c.op.message(launch_text::no_telnet, MessageKind::warning);
        return single(device, Outcome::not_supported);
    }
    return single(device, start_in_terminal(c, telnet_command(device->ip)));
}

Report ping_device(CommandContext& c) {
    DeviceRecord* device = c.selection.first;
    if (device == nullptr) return {};
    const std::string self = launcher_of(c).self_program();
    // An empty path of this program is reported as ENOENT, and nothing is started.
    if (self.empty()) {
        c.op.message({launch_text::not_started, {"ping", std::strerror(ENOENT)}}, MessageKind::warning);
        return single(device, Outcome::not_sent);
    }
    return single(device, start_in_terminal(c, ping_console_command(self, device->ip)));
}

} // namespace nw
