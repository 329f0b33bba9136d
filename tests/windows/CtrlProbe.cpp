// Runs a program on this console, sends it a control event during one of its key waits, and says
// whether the console's input mode afterwards is the one it had before. For the tests of the
// Windows build's control handler under Wine; not installed.
//
// ctrl_probe PROGRAM WAIT EVENT   WAIT 1 to 3; EVENT break (Ctrl+Break) or c (a Ctrl+C event)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HANDLE console_input() {
  return CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

DWORD input_mode(HANDLE input) {
  DWORD mode = 0xFFFFFFFF;
  GetConsoleMode(input, &mode);
  return mode;
}

// A key press and its release, as the keyboard puts them into the console.
void press_key(HANDLE input) {
  INPUT_RECORD records[2] = {};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    records[i].Event.KeyEvent.bKeyDown = i == 0;
    records[i].Event.KeyEvent.wRepeatCount = 1;
    records[i].Event.KeyEvent.wVirtualKeyCode = 'A';
    records[i].Event.KeyEvent.uChar.AsciiChar = 'a';
  }
  DWORD written = 0;
  WriteConsoleInputA(input, records, 2, &written);
}

// Reads the program's output until it has written the given number of lines.
bool read_lines(HANDLE output, int lines, std::string& text) {
  while (static_cast<int>(std::count(text.begin(), text.end(), '\n')) < lines) {
    char buffer[256];
    DWORD count = 0;
    if (ReadFile(output, buffer, sizeof buffer, &count, nullptr) == 0 || count == 0) {
      return false;
    }
    text.append(buffer, count);
  }
  return true;
}

BOOL WINAPI ignore_event(DWORD) { return TRUE; }

} // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    return 2;
  }
  const int wait = std::atoi(argv[2]);
  const bool ctrl_break = std::strcmp(argv[3], "break") == 0;
  HANDLE input = console_input();
  const DWORD mode_before = input_mode(input);

  // The program's standard output comes through a pipe, which shows where the run is.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  CreatePipe(&read_end, &write_end, &inherit, 0);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  std::string command = std::string("\"") + argv[1] + "\"";
  // The event goes to every process on the console, this probe included, which ignores it.
  SetConsoleCtrlHandler(ignore_event, TRUE);
  const DWORD flags = 0;
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                     &process) == 0) {
    std::printf("cannot start %s: error %lu\n", argv[1], GetLastError());
    return 2;
  }
  CloseHandle(write_end);

  // Each wait begins after a line of the output: the first prompt, the second, the report.
  std::string text;
  const int lines_before_wait[] = {1, 2, 4};
  for (int key = 0; key < wait - 1; ++key) {
    read_lines(read_end, lines_before_wait[key], text);
    press_key(input);
  }
  read_lines(read_end, lines_before_wait[wait - 1], text);
  // In the wait: the program has set raw mode.
  for (int tries = 0; tries < 500 && input_mode(input) != 0; ++tries) {
    Sleep(10);
  }
  const DWORD mode_in_wait = input_mode(input);
  const BOOL sent = GenerateConsoleCtrlEvent(ctrl_break ? CTRL_BREAK_EVENT : CTRL_C_EVENT, 0);
  const bool ended = WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0;
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  const DWORD mode_after = input_mode(input);
  std::printf("mode before %lu, in the wait %lu, after %lu; event %s; %s, status %lu\n", mode_before,
              mode_in_wait, mode_after, sent != 0 ? "sent" : "refused", ended ? "ended" : "still running",
              status);
  if (!ended) {
    TerminateProcess(process.hProcess, 1);
  }
  return sent != 0 && ended && mode_in_wait == 0 && mode_after == mode_before ? 0 : 1;
}
