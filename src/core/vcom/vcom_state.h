// The virtual COM daemon's saved mappings: one line per port, the port name followed by its six
// fields in the control protocol's key=value form, rewritten whole (temporary file, flush,
// rename) after every change and replayed when the daemon starts.
//
//   # nodeweave-vcomd ports
//   COM1 remote_host=198.18.1.10 remote_port=4660 listen_port=0 listen_enabled=0 connect_enabled=1
//   restore_connection=1
#pragma once

#include "vcom/vcom_protocol.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nw {

struct VcomState {
    std::map<int, VcomPortConfig> ports;
    // One text per line that was not used ("line 3: ..."); the good lines are kept.
    std::vector<std::string> problems;
};

// Parses the file's text; never reads outside it. Blank lines and lines starting with "#" are
// skipped; a port named twice keeps its first line.
VcomState parse_vcom_state(std::string_view text);
std::string format_vcom_state(const std::map<int, VcomPortConfig>& ports);

} // namespace nw
