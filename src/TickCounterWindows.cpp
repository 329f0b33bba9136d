#include "TickCounter.h"

#include "TickGrid.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

TickGrid grid;

} // namespace

// GetTickCount moves only with the system timer, in steps of 10 to 16 ms; the performance counter
// counts from the same start and is exact to far below the millisecond.
std::uint32_t tick_count() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return grid_milliseconds(grid, static_cast<std::uint64_t>(counter.QuadPart),
                           static_cast<std::uint64_t>(frequency.QuadPart));
}

// A grid of its own, thrown away: the run's grid is placed by the run's first reading.
void warm_tick_counter() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  TickGrid scratch;
  (void)grid_milliseconds(scratch, static_cast<std::uint64_t>(counter.QuadPart),
                          static_cast<std::uint64_t>(frequency.QuadPart));
}
