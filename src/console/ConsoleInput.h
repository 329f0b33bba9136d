// The console input layer: the few console operations the keystroke reader needs, one source file
// per platform. Each operation reports failure instead of raising it; the reader decides what a
// failure means.
#pragma once

#include <cstdint>

// Bits of InputRecord::control_state, as the Windows console reports them.
inline constexpr std::uint32_t right_alt_pressed = 0x01;
inline constexpr std::uint32_t left_alt_pressed = 0x02;
inline constexpr std::uint32_t right_ctrl_pressed = 0x04;
inline constexpr std::uint32_t left_ctrl_pressed = 0x08;
inline constexpr std::uint32_t shift_pressed = 0x10;

// What the reader uses of one console input record.
struct InputRecord {
  bool is_key_event = false;
  bool key_down = false;
  std::uint16_t virtual_key = 0;
  // The key's character as one byte of the console's input code page; 0 when it gives none.
  unsigned char character = 0;
  std::uint32_t control_state = 0;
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
