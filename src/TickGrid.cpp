#include "TickGrid.h"

std::uint32_t centred_milliseconds(TickGrid& grid, std::uint64_t ticks, std::uint64_t ticks_per_second) {
  // Whole seconds and the rest apart: ticks * 1000 would overflow after months of uptime at a
  // nanosecond clock. The rest times 1000 stays below 1000 * ticks_per_second.
  const std::uint64_t seconds = ticks / ticks_per_second;
  const std::uint64_t rest = ticks % ticks_per_second * 1000;
  if (!grid.centred) {
    // The phase within its millisecond that the first reading has, moved to one half.
    const std::uint64_t phase = rest % ticks_per_second;
    grid.offset_to_centre = (ticks_per_second / 2 + ticks_per_second - phase) % ticks_per_second;
    grid.centred = true;
  }
  return static_cast<std::uint32_t>(seconds * 1000 + (rest + grid.offset_to_centre) / ticks_per_second);
}
