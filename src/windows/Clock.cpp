#include "Clock.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// GetTickCount moves only with the system timer, in steps of 10 to 16 ms; the performance counter
// counts from the same start and is exact to far below the millisecond.
ClockReading read_clock() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return {static_cast<std::uint64_t>(counter.QuadPart), static_cast<std::uint64_t>(frequency.QuadPart)};
}
