// The interval in seconds, as the shipped .exe computes it on the x87 unit, against the same code
// built for SSE2, bit for bit over every millisecond count. mingw-w64's start-up sets the x87 unit to
// 64 bits of precision, so the x87 division rounds twice; this shows that it never changes the
// double. Run under Wine, whose start-up of a program is the one the .exe has.
#include "Interval.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

double elapsed_seconds_sse2(std::uint32_t milliseconds);

int main() {
  std::uint64_t differences = 0;
  std::uint32_t milliseconds = 0;
  do {
    const double x87 = elapsed_seconds(milliseconds);
    const double sse2 = elapsed_seconds_sse2(milliseconds);
    if (std::memcmp(&x87, &sse2, sizeof x87) != 0) {
      if (++differences <= 5) {
        std::printf("%lu ms: x87 %.17g, SSE2 %.17g\n", static_cast<unsigned long>(milliseconds), x87, sse2);
      }
    }
  } while (++milliseconds != 0);
  std::printf("%llu of 4294967296 millisecond counts differ\n", static_cast<unsigned long long>(differences));
  return differences == 0 ? 0 : 1;
}
