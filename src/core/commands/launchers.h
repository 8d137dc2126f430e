// "Config by browser", "Config by Telnet" and "Ping...": outside programs for the focused device.
// The browser and Telnet pass the reachability gate first (a device found by broadcast in another
// subnet gets a temporary workstation address); ping does not.
#pragma once

#include "commands/command_context.h"
#include "config/tcp_channel.h"

#include <functional>

namespace nw {

namespace launch_text {
inline constexpr const char* no_web = "The device is not capable with web function.";
inline constexpr const char* no_browser =
    "The web page %s could not be opened: no program is set to open web pages on this desktop.";
inline constexpr const char* no_telnet = "No Telnet client is installed on this computer.\nInstall the "
                                         "Debian package \"inetutils-telnet\" and try "
                                         "again.";
inline constexpr const char* no_terminal =
    "No terminal emulator was found.\nSet the environment variable TERMINAL to your terminal program, or "
    "install "
    "one that provides x-terminal-emulator (for example the Debian package \"xterm\").";
inline constexpr const char* not_started = "%s could not be started: %s";
inline constexpr const char* probing_web = "Connecting to the web server of the device...";
// Every text of the family, for the check that each has its translation.
inline constexpr const char* all[] = {no_web, no_browser, no_telnet, no_terminal, not_started, probing_web};
} // namespace launch_text

// Whether the device takes a connection on TCP port 80 (the channel's connect with retries).
using WebProbe = std::function<bool(Ipv4 ip, const ChannelTimings& timings)>;
WebProbe tcp_web_probe();

// The gate, the web probe (its warning when port 80 does not answer), then the device's page in the
// default handler in every case.
Report config_by_browser(CommandContext& c, const WebProbe& probe);
// The gate, then a terminal emulator running telnet to the device.
Report config_by_telnet(CommandContext& c);
// A terminal emulator running the ping console: a bounded ping, then a wait for Enter.
Report ping_device(CommandContext& c);

} // namespace nw
