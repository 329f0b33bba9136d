// The system's millisecond tick counter: the platform's clock (Clock.h) on the run's grid.
#pragma once

#include <cstdint>

// Milliseconds on a grid centred on the run's first reading (TickGrid.h), truncated to 32 bits:
// only differences modulo 2^32 mean anything. Read right after a key wait, it gives the moment at
// which the wait's key arrived (keystroke_moment).
std::uint32_t tick_count();

// Start-up: reads the clock once, so that the first reading of the run finds it warm. It does not
// centre the grid: only the run's first reading does.
void warm_tick_counter();
