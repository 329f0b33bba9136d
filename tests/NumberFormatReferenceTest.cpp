// The reference the format must agree with over many values, not only the chosen ones: this
// platform's C library rounds printf's %g from the exact binary value, ties to even, and so does
// to_chars. The format over to_chars is held to the C library, and the one over the C library to
// to_chars, where the standard library has it.
#include "Interval.h"
#include "NumberFormat.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

std::string printf_general(double value) {
#ifdef CRONOMETRO_REFERENCE_TO_CHARS
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  return {text, written.ptr};
#else
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
#endif
}

TEST(NumberFormatReference, AgreesWithPrintfOnEveryShortInterval) {
  for (std::uint32_t milliseconds = 0; milliseconds <= 200000; ++milliseconds) {
    const double seconds = elapsed_seconds(milliseconds);
    ASSERT_EQ(format_general(seconds), printf_general(seconds)) << milliseconds << " ms";
  }
}

TEST(NumberFormatReference, AgreesWithPrintfOnRandomIntervals) {
  std::mt19937 random(20261220);
  for (int i = 0; i < 100000; ++i) {
    const double seconds = elapsed_seconds(static_cast<std::uint32_t>(random()));
    ASSERT_EQ(format_general(seconds), printf_general(seconds));
  }
}

TEST(NumberFormatReference, AgreesWithPrintfOnRandomDoubles) {
  std::mt19937_64 random(1234);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isnan(value)) {
      continue;
    }
    ASSERT_EQ(format_general(value), printf_general(value)) << std::hexfloat << value;
  }
}

} // namespace
