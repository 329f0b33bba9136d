#include "TickCounter.h"

#include "Clock.h"
#include "TickGrid.h"
#include "console/KeystrokeReader.h"

namespace {

TickGrid grid;

std::uint32_t read_on(TickGrid& on, const ClockReading& reading) {
  return centred_milliseconds(on, reading.ticks, reading.ticks_per_second);
}

} // namespace

// The moment the wait's key came, not the moment the layer was sure which key it was.
std::uint32_t last_key_tick() { return read_on(grid, keystroke_moment()); }

// A grid of its own, thrown away: the run's grid is centred on the run's first reading.
void warm_tick_counter() {
  TickGrid scratch;
  (void)read_on(scratch, read_clock());
}
