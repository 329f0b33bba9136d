// The millisecond grid that both tick counters read their clock on.
#pragma once

#include <cstdint>

// Where the grid's millisecond boundaries lie, placed by the run's first reading.
struct TickGrid {
  bool placed = false;
  std::uint64_t shift = 0; // in 1/ticks_per_second of a millisecond, below ticks_per_second
};

// The clock's ticks as whole milliseconds on the grid, truncated to 32 bits.
//
// The run only ever takes differences of readings, so the grid need not be the clock's own. Read on
// the clock's own grid, each reading is truncated, and an interval comes out anything in (-1, +1) ms
// from the truth. Here the first reading places the grid half a millisecond before itself: it sits in
// the middle of its millisecond, and every later reading, less the first, is the elapsed time rounded
// to the nearest millisecond, off by half a millisecond at the most.
std::uint32_t grid_milliseconds(TickGrid& grid, std::uint64_t ticks, std::uint64_t ticks_per_second);
