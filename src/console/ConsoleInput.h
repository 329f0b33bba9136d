// The console input layer: the few console operations the keystroke reader needs, one source file
// per platform. Each operation reports failure instead of raising it; the reader decides what a
// failure means.
//
// The words the code uses:
// - a wait: one call of read_keystroke that reads the console, from saving the mode to the end;
// - the run: the stopwatch's three waits and what comes between them, up to console_close;
// - a key's moment: when its first byte (a console's record) was read, however long the layer then
//   waited for the rest of it: the clock reading the run takes for the key;
// - raw mode: the keys' mode of a wait: no line editing, no echo, no signal or flow-control keys, so
//   that every key is read as it comes. On Windows it is the console's input mode 0.
#pragma once

#include "Clock.h"
#include "console/VirtualKeys.h"

#include <cstdint>

// What the reader uses of one console input record.
struct InputRecord {
  bool is_key_event = false;
  bool key_down = false;
  std::uint16_t virtual_key = 0;
  // The key's character as one byte of the console's input code page; 0 when it gives none.
  unsigned char character = 0;
  std::uint32_t control_state = 0; // the *_pressed bits
  // When the record's first byte was read: the moment of the key, however long the layer then
  // waited for the rest of it.
  ClockReading arrived{0, 1};
};

// Opens the console input device once, at start-up. A failure leaves every later operation failing.
void console_open();
// Closes the device, at exit. False where the console could not be left as the run found it, which
// the layer has said on standard error.
bool console_close();
// Makes the console ready for its mode to be saved. Windows: remembers the current input mode, to
// give back, at every wait. A POSIX terminal: waits, at the first wait, until the program is in the
// foreground; the set of raw mode saves the mode it goes over.
bool console_save_mode();
// Sets raw mode. A POSIX terminal: at every wait, over a shell's mode, or over the user's own at the
// first wait, and never over another program's or another run's raw mode.
bool console_set_raw_mode();
// Ends a wait's mode. Windows: puts back the mode that console_save_mode remembered. A POSIX
// terminal: keeps raw mode, so that a key between two waits is the next wait's and never echoed;
// console_close gives the saved mode back, at the end of the run.
bool console_restore_mode();
// Removes the oldest input record, waiting as long as there is none.
bool console_read_record(InputRecord& record);
