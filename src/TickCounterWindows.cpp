#include "TickCounter.h"

#include "TickGrid.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

TickGrid grid;

// GetTickCount moves only with the system timer, in steps of 10 to 16 ms; the performance counter
// counts from the same start and is exact to far below the millisecond.
std::uint32_t read_on(TickGrid& on) {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return grid_milliseconds(on, static_cast<std::uint64_t>(counter.QuadPart),
                           static_cast<std::uint64_t>(frequency.QuadPart));
}

} // namespace

std::uint32_t tick_count() { return read_on(grid); }

// A grid of its own, thrown away: the run's grid is placed by the run's first reading.
void warm_tick_counter() {
  TickGrid scratch;
  (void)read_on(scratch);
}
