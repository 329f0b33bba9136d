#include "Interval.h"
#include "NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

struct IntervalCase {
  std::uint32_t first_reading;
  std::uint32_t second_reading;
  const char* written;
};

// Readings of the tick counter and the seconds they make.
const IntervalCase IntervalCases[] = {
    {7, 7, "0"},
    {100, 101, "0.001"},
    {0, 12, "0.012"},
    {0, 999, "0.999"},
    {5000, 6000, "1"},
    {0, 1234, "1.234"},
    {4294966796u, 750, "1.25"}, // across the wrap of the counter
    {0, 1000045, "1000.04"},    // the nearest double lies below the halfway point
    {0, 1234125, "1234.12"},
    {0, 123456789, "123457"},
    {0, 999999499, "999999"},
    {0, 999999500, "1e+06"},
    {0, 2147483647, "2.14748e+06"},
    {0, 2147483648u, "2.14748e+06"}, // past 24.9 days the time still runs forwards
    {5, 4, "4.29497e+06"},
    {1, 0, "4.29497e+06"},
};

TEST(Interval, IsWrittenAsTheSecondsBetweenTheReadings) {
  for (const IntervalCase& c : IntervalCases) {
    EXPECT_EQ(format_general(elapsed_seconds(elapsed_ms(c.first_reading, c.second_reading))), c.written)
        << "for readings " << c.first_reading << " and " << c.second_reading;
  }
}

TEST(Interval, IsTheNearestDoubleToTheQuotient) {
  // Multiplying by 0.001 gives another double for about one value in seven: these are among them.
  for (const std::uint32_t milliseconds : {1000045u, 3u, 4294967295u, 2147483648u}) {
    const double seconds = elapsed_seconds(milliseconds);
    const long double exact = static_cast<long double>(milliseconds) / 1000;
    EXPECT_LE(std::fabs(seconds - exact), std::fabs(std::nextafter(seconds, 0.0) - exact));
    EXPECT_LE(std::fabs(seconds - exact), std::fabs(std::nextafter(seconds, 1e10) - exact));
  }
}

} // namespace
