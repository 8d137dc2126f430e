/*
 * Keeps a bit mask of enabled diagnostic categories, one bit per LogCategory value, and writes
 * lines and hex dumps for enabled categories to standard error. NODEWEAVE_DEBUG is read once, on
 * the first query or change, so a later set call always overrides the environment instead of being
 * overwritten by it. One mutex keeps output from different threads from interleaving.
 */
#include "platform/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace nw {

namespace {

constexpr int kCategories = 6;
// Indexed by the LogCategory value, so the order must match the enum; these names prefix each line
// and are the words NODEWEAVE_DEBUG accepts.
const char* const kNames[kCategories] = {"discovery", "config", "firmware", "vcom", "tools", "sim"};

std::atomic<unsigned> g_mask{0};
std::once_flag g_env_once;
std::mutex g_write_mutex;

void read_environment() {
    const char* env = std::getenv("NODEWEAVE_DEBUG");
    if (env == nullptr) return;
    const std::string list(env);
    unsigned mask = 0;
    std::size_t start = 0;
    // Unknown or empty items, such as the one after a trailing comma, match nothing and are
    // ignored; "config,vcom" sets bits 1 and 3, a mask of 10.
    while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item == "all" || item == "1") mask = (1u << kCategories) - 1;
        for (int i = 0; i < kCategories; ++i)
            if (item == kNames[i]) mask |= 1u << i;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    g_mask |= mask;
}

} // namespace

bool log_enabled(LogCategory category) {
    std::call_once(g_env_once, read_environment);
    return (g_mask.load(std::memory_order_relaxed) >> static_cast<int>(category)) & 1u;
}

void set_log_enabled(LogCategory category, bool enabled) {
    std::call_once(g_env_once, read_environment);
    const unsigned bit = 1u << static_cast<int>(category);
    if (enabled) g_mask |= bit;
    else g_mask &= ~bit;
}

void set_all_logs_enabled(bool enabled) {
    std::call_once(g_env_once, read_environment);
    g_mask = enabled ? (1u << kCategories) - 1 : 0u;
}

void log_line(LogCategory category, const char* format, ...) {
    if (!log_enabled(category)) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text longer than 1023 bytes is cut off, leaving room for the terminating zero.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard lock(g_write_mutex);
    std::fprintf(stderr, "[%s] %s\n", kNames[static_cast<int>(category)], text);
}

void log_hex(LogCategory category, const char* title, const std::uint8_t* data, std::size_t length) {
    if (!log_enabled(category)) return;
    std::lock_guard lock(g_write_mutex);
    std::fprintf(stderr, "[%s] %s (%zu bytes)\n", kNames[static_cast<int>(category)], title, length);
    // Each row starts with its hex offset; the last row holds only the remaining bytes, so 20
    // bytes give a row of 16 and one of 4.
    for (std::size_t at = 0; at < length; at += 16) {
        std::fprintf(stderr, "  %04zx ", at);
        for (std::size_t i = at; i < at + 16 && i < length; ++i) std::fprintf(stderr, " %02x", data[i]);
        std::fputc('\n', stderr);
    }
}

} // namespace nw
