// A serial port's settings as the settings file dialogs show them: one text per field and up to
// four lines for the link mode. Each line is made of pieces whose formats are texts of their own,
// so a front end translates piece by piece ("TCP client mode / Virtual COM: " + "Enabled").
#pragma once

#include "commands/operator.h"
#include "config/port_settings.h"

#include <vector>

namespace nw {

using SummaryLine = std::vector<OperatorText>;

struct PortSummary {
    SummaryLine type, baud, data_bits, stop_bits, parity;
    // Serial to network; then network to serial (Lu family) or the serial buffer (the others).
    SummaryLine delimiter1, delimiter2;
    SummaryLine flow, alias, ethernet;
    std::vector<SummaryLine> link;
};

PortSummary summarize_port(const PortSettings& port, bool lu_family);

// The labels of the two delimiter lines, each naming the direction its line shows.
struct DelimiterLabels {
    const char* first;
    const char* second;
};
DelimiterLabels delimiter_labels(bool lu_family);

namespace summary_text {
inline constexpr const char* enabled = "Enabled";
inline constexpr const char* disabled = "Disabled";
inline constexpr const char* lu_ns_label = "Packet delimiter(Network to Serial):";
inline constexpr const char* lu_sn_label = "Packet delimiter(Serial to Network):  ";
inline constexpr const char* first_label = "Packet delimiter:";
inline constexpr const char* second_label = "Keep serial buffer:";
inline constexpr const char* all[] = {
    "RS232", "RS485", "RS422", "%d bits", "%d bit", "None", "Odd", "Even", "Mark", "Space", "AUTO ", "%d ms ",
    "%d ms", "%d Bytes", enabled, disabled, "Xon/Xoff", "Hardware", "TCP server mode / Virtual COM: ",
    "Local port: %d", "Special IP address: %d.%d.%d.%d", "Max connections: %d", "TCP client mode / Virtual COM: ",
    "Destination IP address: %d.%d.%d.%d", "Destination port: %d", "TCP client mode / Second connection: ",
    "Second: IP %d.%d.%d.%d, Port %d", "UDP mode", "Group %d: ", "Port: %d, IP: %d.%d.%d.%d ~ %d.%d.%d.%d",
    "Lan 1: IP address from %d.%d.%d.%d to %d.%d.%d.%d,\n             Destination Port  %d,  Local Port %d",
    "Lan 2: IP address from %d.%d.%d.%d to %d.%d.%d.%d,\n             Destination Port  %d,  Local Port %d",
    lu_ns_label, lu_sn_label, first_label, second_label};
} // namespace summary_text

} // namespace nw
