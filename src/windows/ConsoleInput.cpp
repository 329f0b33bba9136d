// The console input layer over the Windows console: its own input buffer, read one record at a time.
#include "console/ConsoleInput.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// The console's input buffer, whatever standard input is connected to; INVALID_HANDLE_VALUE without
// a console, which makes every operation below fail.
HANDLE console_input = INVALID_HANDLE_VALUE;
DWORD saved_mode = 0;

} // namespace

void console_open() {
  console_input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
}

void console_close() {
  if (console_input != INVALID_HANDLE_VALUE) {
    CloseHandle(console_input);
    console_input = INVALID_HANDLE_VALUE;
  }
}

bool console_save_mode() { return GetConsoleMode(console_input, &saved_mode) != 0; }

// Mode 0: no processed input (Ctrl+C is a key), no line input, no echo, no window or mouse events.
bool console_set_raw_mode() { return SetConsoleMode(console_input, 0) != 0; }

bool console_restore_mode() { return SetConsoleMode(console_input, saved_mode) != 0; }

bool console_read_record(InputRecord& record) {
  INPUT_RECORD input;
  DWORD count = 0;
  if (ReadConsoleInputA(console_input, &input, 1, &count) == 0) {
    return false;
  }
  record = {};
  // A console record arrives whole: its moment is when it was read.
  record.arrived = read_clock();
  record.is_key_event = input.EventType == KEY_EVENT;
  if (record.is_key_event) {
    const KEY_EVENT_RECORD& key = input.Event.KeyEvent;
    record.key_down = key.bKeyDown != 0;
    record.virtual_key = key.wVirtualKeyCode;
    record.character = static_cast<unsigned char>(key.uChar.AsciiChar);
    record.control_state = key.dwControlKeyState;
  }
  return true;
}
