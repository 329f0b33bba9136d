// Prints the code of every key it reads, one a line, until the keyboard cannot be read. For the
// tests that compare what the POSIX and Windows builds make of the same keys; not installed.
#include "console/KeystrokeReader.h"

#include <cstdio>

int main() {
  keystroke_reader_open();
  for (;;) {
    const int code = read_keystroke();
    std::printf("%d\n", code);
    std::fflush(stdout);
    if (code == -1) {
      break;
    }
  }
  keystroke_reader_close();
  return 0;
}
