// The system's millisecond tick counter: the platform's clock (Clock.h) on the run's grid.
#pragma once

#include <cstdint>

// The moment of the key that the last wait ended with (keystroke_moment), as the tick counter reads
// it: milliseconds on a grid centred on the run's first reading (TickGrid.h), truncated to 32 bits,
// so only differences modulo 2^32 mean anything. It reads no clock: the moment was taken when the
// key's first byte came, however long the wait then went on.
std::uint32_t last_key_tick();

// Start-up: reads the clock once, so that the first reading of the run finds it warm. It does not
// centre the grid: only the run's first reading does.
void warm_tick_counter();
