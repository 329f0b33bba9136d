// Single key presses from the console keyboard, read raw: no echo, no line editing, no Enter.
#pragma once

#include "console/ConsoleInput.h"

// What read_keystroke returns when the console input cannot be used.
inline constexpr int console_unusable = -1;

// Blocks until a key code is available and returns it: 0 to 255, or console_unusable. A key with no
// character of its own can give two codes, 0 and then a second one, on two successive calls.
int read_keystroke();

// The value a record stands for: no_code when it ends no wait, a single code, or second_code_flag
// with the second code in its low byte for a key that gives 0 and then that code.
int record_value(const InputRecord& record);

// Start-up and exit steps: the console input device is held for the life of the process.
void keystroke_reader_open();
void keystroke_reader_close();
