// The system calls that read the terminal's bytes, alone in a file so that the tests can put a
// script of bytes and their moments in its place.
#include "Terminal.h"

#include "RetryInterrupted.h"

#include <cerrno>
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

namespace {

// select() for a system whose poll() refuses terminals: macOS answers POLLNVAL at once for a
// device. Beyond FD_SETSIZE a descriptor has no place in an fd_set (and glibc's fortified FD_SET
// aborts), so there the wait fails instead.
int select_terminal(int terminal, int timeout_ms) {
  if (terminal >= FD_SETSIZE) {
    return -1;
  }
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(terminal, &readable);
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(timeout_ms / 1000);
  limit.tv_usec = static_cast<suseconds_t>(timeout_ms % 1000) * 1000;
  return select(terminal + 1, &readable, nullptr, nullptr, timeout_ms < 0 ? nullptr : &limit);
}

} // namespace

long read_terminal_byte(int terminal, unsigned char& byte) {
  return retry_interrupted([&] { return read(terminal, &byte, 1); });
}

int wait_for_terminal(int terminal, int timeout_ms) {
  // poll passes over a negative descriptor and would wait for nothing.
  if (terminal < 0) {
    errno = EBADF;
    return -1;
  }
  pollfd waiting{terminal, POLLIN, 0};
  const int ready = poll(&waiting, 1, timeout_ms);
  if (ready <= 0) {
    return ready;
  }
  if ((waiting.revents & POLLNVAL) != 0) {
    return select_terminal(terminal, timeout_ms);
  }
  // A byte, or a hang-up or an error: the read that follows tells which, and never blocks.
  return 1;
}
