// The system calls that read the terminal's bytes, alone in a file so that the tests can put a
// script of bytes and their moments in its place.
#include "Terminal.h"

#include "RetryInterrupted.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Whether the descriptor is set not to block. It is this program's own open of the terminal, so
// changing it changes nothing for the shell.
bool non_blocking = false;

void set_blocking(int terminal, bool block) {
  if (non_blocking == !block) {
    return;
  }
  const int flags = fcntl(terminal, F_GETFL);
  if (flags != -1 && fcntl(terminal, F_SETFL, block ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) != -1) {
    non_blocking = !block;
  }
}

} // namespace

long read_terminal_byte(int terminal, unsigned char& byte, bool wait) {
  set_blocking(terminal, wait);
  return retry_interrupted([&] { return read(terminal, &byte, 1); });
}

int wait_for_terminal(int terminal, int timeout_ms) {
  pollfd waiting{terminal, POLLIN, 0};
  return retry_interrupted([&] { return poll(&waiting, 1, timeout_ms); });
}
