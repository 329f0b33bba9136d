// Single key presses from the console keyboard, read raw: no echo, no line editing, no Enter.
#pragma once

#include "Clock.h"
#include "console/ConsoleInput.h"

// What read_keystroke returns when the console input cannot be used.
inline constexpr int console_unusable = -1;

// Blocks until a key code is available and returns it: 0 to 255, or console_unusable. A key with no
// character of its own can give two codes, 0 and then a second one, on two successive calls.
int read_keystroke();

// When the key of the code that read_keystroke last returned arrived: when its first byte was read,
// however long the layer then waited to tell which key it was. Both codes of a two-code key have
// their key's moment. A wait that gave no key ends at the moment it gave up.
ClockReading keystroke_moment();

// Start-up and exit steps: the console input device is held for the life of the process. The close
// is false where the console was not left as found.
void keystroke_reader_open();
bool keystroke_reader_close();
