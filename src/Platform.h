// What the run needs of the platform besides the console keyboard. One source file per platform.
#pragma once

#include <cstdint>
#include <string_view>

// Milliseconds since the system started, truncated to 32 bits.
std::uint32_t tick_count();

// What the run writes to end a line on standard output, so that the bytes reaching the output are
// CR LF on every platform.
extern const std::string_view line_end;

// Whether standard output is a terminal or console, where a failed write does not stop later text.
bool output_is_console();
