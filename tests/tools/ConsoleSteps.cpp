// Makes two key waits and prints the code of each key, one a line: the program under the tests that
// put a signal at every step of save, set, read and restore (ConsoleStepSignal.cpp sends it). Not
// installed.
#include "console/KeystrokeReader.h"

#include <cstdio>

int main() {
  keystroke_reader_open();
  for (int wait = 0; wait < 2; ++wait) {
    std::printf("%d\n", read_keystroke());
    std::fflush(stdout);
  }
  keystroke_reader_close();
  return 0;
}
