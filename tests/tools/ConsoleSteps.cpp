// Makes two key waits and sends itself a signal the first time the console layer reaches a given
// step of a wait; prints the code of each key, one a line. For the tests that put a signal at every
// step of save, set, read and restore; not installed.
//
// console_steps STEP SIGNAL
#include "console/ConsoleInputSteps.h"
#include "console/KeystrokeReader.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

int step_number = -1;
int signal_number = 0;
bool sent = false;

void send_at_step(ConsoleStep step) {
  if (!sent && static_cast<int>(step) == step_number) {
    sent = true;
    kill(getpid(), signal_number);
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    return 2;
  }
  step_number = std::atoi(argv[1]);
  signal_number = std::atoi(argv[2]);
  console_step_hook = send_at_step;
  keystroke_reader_open();
  for (int wait = 0; wait < 2; ++wait) {
    std::printf("%d\n", read_keystroke());
    std::fflush(stdout);
  }
  keystroke_reader_close();
  return 0;
}
