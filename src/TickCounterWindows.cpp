#include "TickCounter.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// GetTickCount moves only with the system timer, in steps of 10 to 16 ms; the performance counter
// counts from the same start and is exact to the millisecond.
std::uint32_t tick_count() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
  const auto per_second = static_cast<std::uint64_t>(frequency.QuadPart);
  // Whole seconds and the rest apart: ticks * 1000 would overflow after a few years of uptime.
  const std::uint64_t milliseconds = ticks / per_second * 1000 + ticks % per_second * 1000 / per_second;
  return static_cast<std::uint32_t>(milliseconds);
}
