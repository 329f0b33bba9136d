/*
 * Formats a double independently of the locale.
 */
#include "NumberFormat.h"

#include <charconv>

std::string format_general(double value) {
  // Long enough for "-d.ddddde-308".
  char text[16];
  // No terminating null is written; written.ptr marks the end.
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  return {text, written.ptr};
}
