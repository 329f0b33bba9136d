// The system timer's own counter, for measuring against the one the program uses: it moves in
// steps of 10 to 16 ms. It is read when the run asks, right after the wait, not at the key's moment.
#include "TickCounter.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

std::uint32_t last_key_tick() { return GetTickCount(); }

void warm_tick_counter() {}
