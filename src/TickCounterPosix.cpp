#include "TickCounter.h"

#include "TickGrid.h"

#include <cstdint>
#include <ctime>

namespace {

TickGrid grid;

std::uint64_t clock_nanoseconds() {
  timespec now{};
  // CLOCK_BOOTTIME goes on counting while the machine sleeps, as the Windows counter does.
#ifdef CLOCK_BOOTTIME
  clock_gettime(CLOCK_BOOTTIME, &now);
#else
  clock_gettime(CLOCK_MONOTONIC, &now);
#endif
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000 + static_cast<std::uint64_t>(now.tv_nsec);
}

std::uint32_t read_on(TickGrid& on) { return grid_milliseconds(on, clock_nanoseconds(), 1000000000); }

} // namespace

std::uint32_t tick_count() { return read_on(grid); }

// A grid of its own, thrown away: the run's grid is placed by the run's first reading.
void warm_tick_counter() {
  TickGrid scratch;
  (void)read_on(scratch);
}
