// The millisecond tick: an unsigned 32-bit counter that wraps about every 49.7 days. Differences
// are taken modulo 2^32 (now - then), so they stay right across the wrap.
#pragma once

#include <cstdint>
#include <functional>

namespace nw {

std::uint32_t tick_ms();

// Elapsed milliseconds from `then` to `now`, across the wrap.
inline std::uint32_t tick_since(std::uint32_t now, std::uint32_t then) { return now - then; }

// Where time is injected (aging, the 500 ms tick, locate repeats, pacing) callers take these.
using TickSource = std::function<std::uint32_t()>;
using Sleeper = std::function<void(std::uint32_t milliseconds)>;

void sleep_ms(std::uint32_t milliseconds);

} // namespace nw
