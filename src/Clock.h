// The platform's clock that the tick counter reads: one that counts from the system's start and
// never runs backwards. One source file per platform.
#pragma once

#include <cstdint>

struct ClockReading {
  std::uint64_t ticks;
  std::uint64_t ticks_per_second;
};

ClockReading read_clock();
