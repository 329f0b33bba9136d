// The number format over the C library, for a standard library without floating-point to_chars
// (Apple's libc++ below macOS 13.3, FreeBSD 13.0 and 13.1, GCC 10). The C libraries of macOS, the
// BSDs, glibc and musl round %.6g from the exact binary value, ties to even, as to_chars does; the
// program never leaves the C locale, so the point is ".". CMake picks this file or the to_chars one.
#include "NumberFormat.h"

#include <cstdio>

std::string format_general(double value) {
  // Long enough for "-d.ddddde-308".
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%.6g", value);
  return {text, length > 0 ? static_cast<std::size_t>(length) : 0};
}
