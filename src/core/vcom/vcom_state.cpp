/*
 * Reads and writes the daemon's saved port list. parse_vcom_state walks the text line by line,
 * reusing the protocol's port-name and field parsers. For each line it cannot use it records a
 * numbered problem, and it keeps every good line. format_vcom_state writes the map back in
 * ascending COM order, one line per port, in the form parse_vcom_state reads.
 */
#include "vcom/vcom_state.h"

namespace nw {

namespace {

constexpr std::size_t kMaxStateLines = 4096;

} // namespace

VcomState parse_vcom_state(std::string_view text) {
    VcomState state;
    std::size_t number = 0;
    // At most 4096 lines are looked at, blank and comment lines included, numbered from 1; any
    // text left afterwards adds a single problem.
    while (!text.empty() && number < kMaxStateLines) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Strips a trailing carriage return, so a file with CRLF endings parses the same.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos || line[start] == '#') continue;
        line.remove_prefix(start);
        const auto problem = [&](const std::string& why) {
            state.problems.push_back("line " + std::to_string(number) + ": " + why);
        };
        if (line.size() > kMaxRequestLine) {
            problem("longer than " + std::to_string(kMaxRequestLine) + " bytes");
            continue;
        }
        // "COM1" alone is accepted: the port gets all fields at their defaults.
        const std::size_t space = line.find(' ');
        const auto com = parse_vcom_port_name(line.substr(0, space));
        if (!com) {
            problem("does not start with a port name COM1 to COM256");
            continue;
        }
        VcomPortPatch patch;
        VcomError error;
        if (!parse_vcom_fields(space == std::string_view::npos ? std::string_view() : line.substr(space),
                               patch, error)) {
            problem(error.text);
            continue;
        }
        // Tested after the fields parse, so a malformed second line for a port reports its field
        // error rather than the repetition.
        if (state.ports.count(*com) != 0) {
            problem(vcom_port_name(*com) + " named again");
            continue;
        }
        VcomPortConfig config;
        // Fields the line leaves out keep the VcomPortConfig defaults: empty host, ports 0, flags
        // false.
        patch.apply_to(config);
        state.ports.emplace(*com, std::move(config));
    }
    if (!text.empty()) state.problems.push_back("more than " + std::to_string(kMaxStateLines) + " lines");
    return state;
}

std::string format_vcom_state(const std::map<int, VcomPortConfig>& ports) {
    std::string out = "# nodeweave-vcomd ports: one line per port, rewritten after every change\n";
    // std::map iterates in ascending key order, so COM2 is always written before COM10.
    for (const auto& [com, config] : ports)
        out += vcom_port_name(com) + " " + format_vcom_config(config) + "\n";
    return out;
}

} // namespace nw
