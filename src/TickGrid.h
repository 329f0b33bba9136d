// The millisecond grid that the tick counter reads the platform's clock on, centred on the run's
// first reading.
#pragma once

#include <cstdint>

// Where the grid's millisecond boundaries lie: the first reading sits in the middle of its
// millisecond.
struct TickGrid {
  bool centred = false;               // once the first reading has been taken
  std::uint64_t offset_to_centre = 0; // in 1/ticks_per_second of a millisecond, below ticks_per_second
};

// The clock's ticks as whole milliseconds on the grid, truncated to 32 bits.
//
// The run only ever takes differences of readings, so the grid need not be the clock's own. Read on
// the clock's own grid, each reading is truncated, and an interval comes out anything in (-1, +1) ms
// from the truth. Here the first call centres the grid on its reading: the grid's millisecond
// begins half a millisecond before it, and every later reading, less the first, is the elapsed time
// rounded to the nearest millisecond, off by half a millisecond at the most.
std::uint32_t centred_milliseconds(TickGrid& grid, std::uint64_t ticks, std::uint64_t ticks_per_second);
