#include "Clock.h"

#include <ctime>

// The interval's clock: one that counts at least milliseconds, that no setting of the time of day
// steps, and, where the system has one, that goes on counting while the machine sleeps, as the
// Windows counter does. Each system names it differently:
// - Linux: CLOCK_BOOTTIME, CLOCK_MONOTONIC and the time spent suspended, in nanoseconds; NTP's
//   slewing reaches it as it reaches CLOCK_MONOTONIC, a few hundred parts per million at most.
// - macOS: CLOCK_MONOTONIC_RAW, mach_continuous_time in nanoseconds: it counts through sleep and
//   nothing adjusts it. (Its CLOCK_MONOTONIC counts through sleep too, but is the time of day less the
//   boot time, in microsecond steps, and moves when the time of day is set.)
// - FreeBSD: its CLOCK_BOOTTIME is only an alias for Linux's programs, of CLOCK_UPTIME or of
//   CLOCK_MONOTONIC by release: CLOCK_MONOTONIC itself, which no setting of the time steps.
// - OpenBSD: CLOCK_BOOTTIME, which counts through suspend, where CLOCK_MONOTONIC does not.
// - NetBSD, which has no CLOCK_BOOTTIME: CLOCK_MONOTONIC, which no setting of the time steps.
ClockReading read_clock() {
  timespec now{};
#if defined(__APPLE__)
  clock_gettime(CLOCK_MONOTONIC_RAW, &now);
#elif defined(CLOCK_BOOTTIME) && !defined(__FreeBSD__)
  clock_gettime(CLOCK_BOOTTIME, &now);
#else
  clock_gettime(CLOCK_MONOTONIC, &now);
#endif
  return {static_cast<std::uint64_t>(now.tv_sec) * 1000000000 + static_cast<std::uint64_t>(now.tv_nsec),
          1000000000};
}
