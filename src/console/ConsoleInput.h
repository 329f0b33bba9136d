// The console input layer: the few console operations the keystroke reader needs, one source file
// per platform. Each operation reports failure instead of raising it; the reader decides what a
// failure means.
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
// Closes the device, at exit.
void console_close();
// Remembers the console's current input mode, for console_restore_mode.
bool console_save_mode();
// Sets input mode 0: no line editing, no echo, no signal keys.
bool console_set_raw_mode();
// Puts back the mode that console_save_mode remembered.
bool console_restore_mode();
// Removes the oldest input record, waiting as long as there is none.
bool console_read_record(InputRecord& record);
