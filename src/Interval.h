// The time between two readings of the millisecond tick counter.
#pragma once

#include <cstdint>

// Milliseconds from the first reading to the second. The counter wraps to 0 after 2^32 - 1, and the
// difference is taken modulo 2^32, so an interval across the wrap is still right. A stopwatch never
// runs backwards: the whole range 0 to 2^32 - 1 counts forwards.
std::uint32_t elapsed_ms(std::uint32_t first_reading, std::uint32_t second_reading);

// The interval in seconds: the double nearest to milliseconds / 1000.
double elapsed_seconds(std::uint32_t milliseconds);
