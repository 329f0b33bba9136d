// The system calls that read the terminal's bytes, alone in a file so that the tests can put a
// script of bytes and their moments in its place.
#include "Terminal.h"

#include "RetryInterrupted.h"

#include <poll.h>
#include <unistd.h>

long read_terminal_byte(int terminal, unsigned char& byte) {
  return retry_interrupted([&] { return read(terminal, &byte, 1); });
}

int wait_for_terminal(int terminal, int timeout_ms) {
  pollfd waiting{terminal, POLLIN, 0};
  return retry_interrupted([&] { return poll(&waiting, 1, timeout_ms); });
}
