// Control of the scripted terminal that the POSIX layer's tests link beneath its byte reads: bytes
// that arrive at given moments, and a clock that moves only as the layer waits.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

struct TimedBytes {
  std::uint64_t at_ms; // when the bytes reach the terminal
  std::string bytes;
};

struct TerminalScript {
  std::deque<TimedBytes> arrivals; // in order of their moments
  std::uint64_t now_ms = 0;        // the clock; a wait moves it on, to a byte or to its time limit
};

extern TerminalScript terminal_script;
