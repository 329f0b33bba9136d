// The system's millisecond tick counter. One source file per platform.
#pragma once

#include <cstdint>

// Milliseconds since the system started, truncated to 32 bits: only differences modulo 2^32 mean
// anything.
std::uint32_t tick_count();
