// The platform's clock that the tick counter reads: one that counts from the system's start and
// never runs backwards. One source file per platform.
#pragma once

#include <cstdint>

struct ClockReading {
  std::uint64_t ticks;
  std::uint64_t ticks_per_second;
};

ClockReading read_clock();

// Whole milliseconds from then to the clock's reading now.
inline std::uint64_t milliseconds_since(ClockReading then) {
  const ClockReading now = read_clock();
  return (now.ticks - then.ticks) * 1000 / now.ticks_per_second;
}
