// The counter as it was before the grid: each reading truncated on the clock's own millisecond grid,
// so that an interval is anything in (-1, +1) ms off. Only for the benchmarks to compare against.
#include "TickCounter.h"

#include <ctime>

std::uint32_t tick_count() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const auto milliseconds =
      static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
  return static_cast<std::uint32_t>(milliseconds);
}

void warm_tick_counter() {}
