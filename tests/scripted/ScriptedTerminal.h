// Control of the scripted terminal that the POSIX layer's tests link beneath its byte reads: bytes
// that arrive at given moments, and a clock that moves only as the layer waits.
#pragma once

#include "posix/Terminal.h"

#include <cerrno>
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
  // Once the bytes are all read, the terminal hangs up: a wait sees it readable and the read gives
  // end of file (or EIO with reads_fail). Otherwise a wait with nothing more to come fails.
  bool hangs_up = false;
  bool reads_fail = false;
  int hang_ups = 0;      // how often the layer took a hang-up to end the process
  int interruptions = 0; // how many waits a signal cuts short (EINTR) before any wait goes on
  // What the looks at where the program stands find, one each, in order; then the foreground.
  std::deque<TerminalStanding> standings;
  int looks = 0;              // how many looks the layer took
  int reads_find_nothing = 0; // how many reads find nothing (EAGAIN) before any read goes on
  int waits = 0;              // how many waits the layer began
  std::string written;        // what the layer wrote to the terminal
  // What the terminal answers once the layer writes to it, each at its delay (at_ms) after the write.
  std::deque<TimedBytes> answers;
  // Another run holds the terminal up to this moment, where it may share it: none where 0.
  std::uint64_t another_run_until_ms = 0;
  int mode_looks = 0; // how many looks at the terminal's mode the layer took
  int sleeps = 0;     // how many sleeps with no terminal to wait for the layer began
  // How many writes fail before any goes through, and with which errno.
  int writes_fail = 0;
  int write_errno = EIO;
};

extern TerminalScript terminal_script;
