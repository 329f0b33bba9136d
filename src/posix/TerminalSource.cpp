// The system calls that read the terminal's bytes, alone in a file so that the tests can put a
// script of bytes and their moments in its place.
#include "Terminal.h"

#include "RetryInterrupted.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

namespace {

// Readable notices: what select_terminal answers beyond the count of ready descriptors.
constexpr int notices_ready = 2;

// select() for a system whose poll() refuses terminals: macOS answers POLLNVAL at once for a
// device. Beyond FD_SETSIZE a descriptor has no place in an fd_set (and glibc's fortified FD_SET
// aborts), so there the wait fails instead.
int select_terminal(int terminal, int continued, int timeout_ms) {
  if (terminal >= FD_SETSIZE || continued >= FD_SETSIZE) {
    return -1;
  }
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(terminal, &readable);
  if (continued >= 0) {
    FD_SET(continued, &readable);
  }
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(timeout_ms / 1000);
  limit.tv_usec = static_cast<suseconds_t>(timeout_ms % 1000) * 1000;
  const int ready = select(std::max(terminal, continued) + 1, &readable, nullptr, nullptr,
                           timeout_ms < 0 ? nullptr : &limit);
  return ready > 0 && continued >= 0 && FD_ISSET(continued, &readable) ? notices_ready : ready;
}

// Takes every notice there is: the wait that follows looks again where the program stands, once for
// all the continues so far.
void drain(int continued) {
  unsigned char notices[16];
  while (read(continued, notices, sizeof notices) > 0) {
  }
}

} // namespace

long read_terminal_byte(int terminal, unsigned char& byte) {
  return retry_interrupted([&] { return read(terminal, &byte, 1); });
}

long write_terminal(int terminal, const char* bytes, std::size_t count) {
  return write(terminal, bytes, count);
}

void wait_until_terminal_takes_output(int terminal, int timeout_ms) {
  pollfd waiting{terminal, POLLOUT, 0};
  (void)poll(&waiting, 1, timeout_ms);
}

TerminalWait wait_for_terminal(int terminal, int continue_notices, int timeout_ms) {
  pollfd waiting[] = {{terminal, POLLIN, 0}, {continue_notices, POLLIN, 0}};
  int ready = poll(waiting, 2, timeout_ms);
  if (ready > 0 && (waiting[0].revents & POLLNVAL) != 0) {
    ready = select_terminal(terminal, continue_notices, timeout_ms);
  } else if (ready > 0 && (waiting[1].revents & POLLIN) != 0) {
    ready = notices_ready;
  }
  if (ready == notices_ready) {
    drain(continue_notices);
    return TerminalWait::interrupted;
  }
  if (ready < 0) {
    return errno == EINTR ? TerminalWait::interrupted : TerminalWait::failed;
  }
  // A byte, or a hang-up or an error: the read that follows tells which, and never blocks.
  return ready == 0 ? TerminalWait::timed_out : TerminalWait::readable;
}

void pause_for(int duration_ms) {
  const timespec duration{duration_ms / 1000, static_cast<long>(duration_ms % 1000) * 1000000};
  (void)nanosleep(&duration, nullptr);
}

// poll and select pass over a descriptor of -1: the wait is for the notices alone.
void sleep_unless_continued(int continue_notices, int timeout_ms) {
  (void)wait_for_terminal(-1, continue_notices, timeout_ms);
}

std::size_t terminal_bytes_waiting(int terminal) {
  int count = 0;
  return ioctl(terminal, FIONREAD, &count) == 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}
