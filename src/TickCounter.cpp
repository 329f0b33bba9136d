#include "TickCounter.h"

#include "Clock.h"
#include "TickGrid.h"

namespace {

TickGrid grid;

std::uint32_t read_on(TickGrid& on) {
  const ClockReading now = read_clock();
  return centred_milliseconds(on, now.ticks, now.ticks_per_second);
}

} // namespace

std::uint32_t tick_count() { return read_on(grid); }

// A grid of its own, thrown away: the run's grid is centred on the run's first reading.
void warm_tick_counter() {
  TickGrid scratch;
  (void)read_on(scratch);
}
