#include "Clock.h"

#include <ctime>

ClockReading read_clock() {
  timespec now{};
  // CLOCK_BOOTTIME goes on counting while the machine sleeps, as the Windows counter does.
#ifdef CLOCK_BOOTTIME
  clock_gettime(CLOCK_BOOTTIME, &now);
#else
  clock_gettime(CLOCK_MONOTONIC, &now);
#endif
  return {static_cast<std::uint64_t>(now.tv_sec) * 1000000000 + static_cast<std::uint64_t>(now.tv_nsec),
          1000000000};
}
