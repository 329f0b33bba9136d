// The system's millisecond tick counter. One source file per platform.
#pragma once

#include <cstdint>

// Milliseconds on a grid that the first reading places (TickGrid.h), truncated to 32 bits: only
// differences modulo 2^32 mean anything.
std::uint32_t tick_count();

// Start-up: reads the clock once, so that the first reading of the run finds it warm. It does not
// place the grid: only the run's first reading does.
void warm_tick_counter();
