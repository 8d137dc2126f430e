// Diagnostics: one switchable category per subsystem, off by default. Switched on by the
// environment variable NODEWEAVE_DEBUG (a comma-separated list of categories, or "all") or by a
// program's --verbose flag. Lines go to standard error. Never pass a password here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nw {

enum class LogCategory { discovery, config, firmware, vcom, tools, sim };

bool log_enabled(LogCategory category);
void set_log_enabled(LogCategory category, bool enabled);
void set_all_logs_enabled(bool enabled);

void log_line(LogCategory category, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A hex dump of a datagram or record, 16 bytes a line.
void log_hex(LogCategory category, const char* title, const std::uint8_t* data, std::size_t length);

} // namespace nw
