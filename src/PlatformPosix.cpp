#include "Platform.h"

#include <ctime>
#include <unistd.h>

// The bytes must be those of the Windows build, whose text-mode stream turns "\n" into CR LF.
const std::string_view line_end = "\r\n";

std::uint32_t tick_count() {
  timespec now{};
  // CLOCK_BOOTTIME goes on counting while the machine sleeps, as the Windows counter does.
#ifdef CLOCK_BOOTTIME
  clock_gettime(CLOCK_BOOTTIME, &now);
#else
  clock_gettime(CLOCK_MONOTONIC, &now);
#endif
  const auto milliseconds =
      static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
  return static_cast<std::uint32_t>(milliseconds);
}

bool output_is_console() { return isatty(STDOUT_FILENO) == 1; }
