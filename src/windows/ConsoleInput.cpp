// The console input layer over the Windows console: its own input buffer, read one record at a time.
#include "console/ConsoleInput.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// The console's input buffer, whatever standard input is connected to; INVALID_HANDLE_VALUE without
// a console, which makes every operation below fail.
HANDLE console_input = INVALID_HANDLE_VALUE;
DWORD saved_mode = 0;

// Ctrl+Break, a Ctrl+C event, closing the window, logoff and shutdown end the process through the
// system's default handling, which would leave the console in raw mode, with no echo and no line
// editing for the shell. The control handler gives the saved mode back first. It runs on a thread of
// its own, so a lock keeps it and a wait's changes of mode from interleaving, and once the process
// is ending no wait sets raw mode again: the POSIX layer's wait flag, with a lock where that one holds
// signals off.
CRITICAL_SECTION mode_lock;
bool in_wait = false; // raw mode is set, and the saved mode is to be given back
bool ending = false;  // the handler has run: the process is on its way out

BOOL WINAPI give_mode_back(DWORD) {
  EnterCriticalSection(&mode_lock);
  ending = true;
  if (in_wait) {
    SetConsoleMode(console_input, saved_mode);
    in_wait = false;
  }
  LeaveCriticalSection(&mode_lock);
  // Not handled: the default handling ends the process, as it would without this handler.
  return FALSE;
}

} // namespace

void console_open() {
  InitializeCriticalSection(&mode_lock);
  console_input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  SetConsoleCtrlHandler(give_mode_back, TRUE);
}

bool console_close() {
  if (console_input != INVALID_HANDLE_VALUE) {
    CloseHandle(console_input);
    console_input = INVALID_HANDLE_VALUE;
  }
  return true;
}

bool console_save_mode() { return GetConsoleMode(console_input, &saved_mode) != 0; }

// Raw mode is input mode 0: no processed input (Ctrl+C is a key), no line input, no echo, no window
// or mouse events.
bool console_set_raw_mode() {
  EnterCriticalSection(&mode_lock);
  const bool set = !ending && SetConsoleMode(console_input, 0) != 0;
  in_wait = set;
  LeaveCriticalSection(&mode_lock);
  return set;
}

bool console_restore_mode() {
  EnterCriticalSection(&mode_lock);
  const bool restored = SetConsoleMode(console_input, saved_mode) != 0;
  in_wait = false;
  LeaveCriticalSection(&mode_lock);
  return restored;
}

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
