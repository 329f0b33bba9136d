// Each key's moment truncated on the clock's own millisecond grid, so that an interval is anything in
// (-1, +1) ms off: the benchmarks compare the centred grid against it.
#include "TickCounter.h"

#include "Clock.h"
#include "console/KeystrokeReader.h"

std::uint32_t last_key_tick() {
  const ClockReading moment = keystroke_moment();
  // Whole seconds and the rest apart, as the grid does, so that nothing overflows.
  const std::uint64_t milliseconds = moment.ticks / moment.ticks_per_second * 1000 +
                                     moment.ticks % moment.ticks_per_second * 1000 / moment.ticks_per_second;
  return static_cast<std::uint32_t>(milliseconds);
}

void warm_tick_counter() {}
