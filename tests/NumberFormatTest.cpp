#include "NumberFormat.h"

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

} // namespace
