// Loaded into console_steps with LD_PRELOAD, never linked into the program: sends the process the
// signal CONSOLE_STEP_SIGNAL the first time the console layer reaches the step CONSOLE_STEP
// (ConsoleSteps.h), told by the system calls it makes. Once the signal is sent it only passes the
// calls on, so the handlers' own calls count for nothing.
#include "ConsoleSteps.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool sent = false;

void reached(const char* step) {
  const char* wanted = std::getenv("CONSOLE_STEP");
  const char* signal_number = std::getenv("CONSOLE_STEP_SIGNAL");
  if (sent || wanted == nullptr || signal_number == nullptr || std::strcmp(step, wanted) != 0) {
    return;
  }
  sent = true;
  kill(getpid(), std::atoi(signal_number));
}

template <typename Function> Function* real(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

bool is_raw(const termios* mode) { return (mode->c_lflag & ICANON) == 0; }

} // namespace

extern "C" int tcgetattr(int descriptor, termios* mode) {
  static auto* call = real<int(int, termios*)>("tcgetattr");
  reached("before_save");
  const int result = call(descriptor, mode);
  reached("after_save");
  return result;
}

extern "C" int tcsetattr(int descriptor, int when, const termios* mode) {
  static auto* call = real<int(int, int, const termios*)>("tcsetattr");
  const bool raw = is_raw(mode);
  if (raw) {
    reached("before_set");
  }
  const int result = call(descriptor, when, mode);
  reached(raw ? "after_set" : "mode_restored");
  return result;
}

extern "C" ssize_t read(int descriptor, void* buffer, size_t count) {
  static auto* call = real<ssize_t(int, void*, size_t)>("read");
  // The terminal is opened above the standard descriptors; the program's pipe is there too.
  const bool terminal = descriptor > STDERR_FILENO && isatty(descriptor) == 1;
  if (terminal) {
    reached("before_read");
  }
  const ssize_t result = call(descriptor, buffer, count);
  if (terminal) {
    reached("after_read");
  }
  return result;
}

extern "C" int poll(pollfd* descriptors, nfds_t count, int timeout_ms) {
  static auto* call = real<int(pollfd*, nfds_t, int)>("poll");
  reached("before_poll");
  return call(descriptors, count, timeout_ms);
}

extern "C" int sigprocmask(int how, const sigset_t* set, sigset_t* previous) {
  static auto* call = real<int(int, const sigset_t*, sigset_t*)>("sigprocmask");
  const int result = call(how, set, previous);
  if (how == SIG_BLOCK) {
    reached("restore_begun");
  } else if (how == SIG_SETMASK) {
    reached("restore_ended");
  }
  return result;
}
