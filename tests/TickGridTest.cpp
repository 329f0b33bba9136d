#include "TickGrid.h"
#include "Interval.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr std::uint64_t nanoseconds = 1000000000;

// The interval between two readings of a fresh grid.
std::uint32_t measured(std::uint64_t per_second, std::uint64_t first, std::uint64_t elapsed) {
  TickGrid grid;
  const std::uint32_t first_reading = centred_milliseconds(grid, first, per_second);
  return elapsed_ms(first_reading, centred_milliseconds(grid, first + elapsed, per_second));
}

struct GridCase {
  const char* name;
  std::uint64_t per_second;
  std::uint64_t first;   // ticks at the first reading
  std::uint64_t elapsed; // ticks from it to the second
  std::uint32_t milliseconds;
};

const GridCase GridCases[] = {
    {"the same moment", nanoseconds, 123456789, 0, 0},
    {"less than half a millisecond", nanoseconds, 123456789, 499999, 0},
    {"half a millisecond", nanoseconds, 123456789, 500000, 1},
    {"1.4 ms", nanoseconds, 123456789, 1400000, 1},
    {"1.6 ms, which truncated readings can make 2 or 1", nanoseconds, 123999999, 1600000, 2},
    {"0.9 ms across a boundary of the clock's own grid", nanoseconds, 123999999, 900000, 1},
    {"0.2 ms across a boundary of the clock's own grid", nanoseconds, 123999900, 200000, 0},
    {"1234.4 ms", nanoseconds, 7, 1234400000, 1234},
    {"a first reading at a boundary of the clock's grid", nanoseconds, 5000000, 2500000, 3},
    // QueryPerformanceFrequency of the ACPI timer: 3579.545 ticks a millisecond.
    {"an odd frequency, 1 ms", 3579545, 1000000007, 3580, 1},
    {"an odd frequency, 0.4 ms", 3579545, 1000000007, 1432, 0},
    {"an odd frequency, 999.6 ms", 3579545, 88, 3578113, 1000},
    // 2^32 ms after the clock's start the readings wrap to 0.
    {"across the wrap of 32 bits", nanoseconds, (std::uint64_t{1} << 32) * 1000000 - 300000, 1000000, 1},
    {"a counter that does not wrap for years", 10000000, std::uint64_t{1} << 62, 12340000, 1234},
};

TEST(TickGrid, MeasuresTheIntervalRoundedToTheMillisecond) {
  for (const GridCase& c : GridCases) {
    EXPECT_EQ(measured(c.per_second, c.first, c.elapsed), c.milliseconds) << c.name;
  }
}

// Wherever in its millisecond the first reading falls, and at whatever frequency, every interval is
// within half a millisecond of the truth.
TEST(TickGrid, IsNeverMoreThanHalfAMillisecondOffWhateverThePhase) {
  for (const std::uint64_t per_second : {nanoseconds, std::uint64_t{3579545}, std::uint64_t{10000000},
                                         std::uint64_t{2000}, std::uint64_t{1000}}) {
    const std::uint64_t per_millisecond = per_second / 1000;
    for (std::uint64_t phase = 0; phase < per_millisecond + 1; phase += per_millisecond / 40 + 1) {
      const std::uint64_t first = 987654321 * per_second / 1000 + phase;
      for (std::uint64_t elapsed = 0; elapsed < 3 * per_second / 1000 + 2;
           elapsed += per_millisecond / 16 + 1) {
        const std::uint32_t milliseconds = measured(per_second, first, elapsed);
        // In exact integers: |milliseconds - elapsed * 1000 / per_second| <= 1/2.
        const auto truth = static_cast<std::int64_t>(elapsed * 1000);
        const auto reported = static_cast<std::int64_t>(milliseconds) * static_cast<std::int64_t>(per_second);
        ASSERT_LE(std::abs(reported - truth) * 2, static_cast<std::int64_t>(per_second))
            << per_second << " ticks a second, phase " << phase << ", " << elapsed
            << " ticks: " << milliseconds;
      }
    }
  }
}

TEST(TickGrid, IsPlacedByTheFirstReadingOnly) {
  TickGrid grid;
  // First reading 0.3 ms into a millisecond of the clock: the grid's boundaries lie 0.8 ms into
  // each of the clock's.
  const std::uint32_t first = centred_milliseconds(grid, 5300000, nanoseconds);
  EXPECT_EQ(centred_milliseconds(grid, 5799999, nanoseconds), first);
  EXPECT_EQ(centred_milliseconds(grid, 5800000, nanoseconds), first + 1);
  EXPECT_EQ(centred_milliseconds(grid, 6799999, nanoseconds), first + 1);
  EXPECT_EQ(centred_milliseconds(grid, 6800000, nanoseconds), first + 2);
}

} // namespace
