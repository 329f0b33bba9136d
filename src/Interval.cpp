#include "Interval.h"

std::uint32_t elapsed_ms(std::uint32_t first_reading, std::uint32_t second_reading) {
  return second_reading - first_reading;
}

// Dividing gives the nearest double; multiplying by 0.001 would not (1000045 ms would come out
// 1000.05 s instead of 1000.04 s), because 0.001 itself is not a double.
double elapsed_seconds(std::uint32_t milliseconds) { return milliseconds / 1000.0; }
