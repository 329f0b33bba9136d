// The number format over the standard library's to_chars, which rounds from the exact binary value
// on every platform, the Windows runtime's printf included (it does not). CMake picks this file where
// the standard library has floating-point to_chars, or the C library's one (NumberFormatPrintf.cpp).
#include "NumberFormat.h"

#include <charconv>

std::string format_general(double value) {
  // Long enough for "-d.ddddde-308".
  char text[16];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  return {text, written.ptr};
}
