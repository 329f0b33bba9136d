#include "NumberFormat.h"
#include "Interval.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

struct FormatCase {
  double value;
  const char* written;
};

// The report's numbers, the halfway cases that must go to the even digit, and the far corners of
// the general notation.
const FormatCase FormatCases[] = {
    {0.0, "0"},
    {0.001, "0.001"},
    {0.012, "0.012"},
    {0.999, "0.999"},
    {1.0, "1"},
    {1.234, "1.234"},
    {1.25, "1.25"},
    {123456.789, "123457"},
    {999999.499, "999999"},
    {999999.5, "1e+06"}, // exactly halfway, 999999 is odd
    {999998.5, "999998"},
    {2147483.647, "2.14748e+06"},
    {4294967.295, "4.29497e+06"},
    {-0.001, "-0.001"},
    {-2147483.648, "-2.14748e+06"},
    {-999999.5, "-1e+06"},
    {1234.125, "1234.12"},
    {1234.375, "1234.38"},
    {12345.25, "12345.2"},
    {100000.5, "100000"},
    {100001.5, "100002"},
    {0.1, "0.1"},
    {1.0 / 3.0, "0.333333"},
    {0.0001, "0.0001"},
    {0.00001, "1e-05"},
    {0.000123456789, "0.000123457"},
    {1e100, "1e+100"},
    {1.5e-300, "1.5e-300"},
    {DBL_MAX, "1.79769e+308"},
    {5e-324, "4.94066e-324"},
    {-0.0, "-0"},
    {HUGE_VAL, "inf"},
};

TEST(NumberFormat, WritesTheGeneralNotationWithSixDigits) {
  for (const FormatCase& c : FormatCases) {
    EXPECT_EQ(format_general(c.value), c.written) << "for " << c.value;
  }
}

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
