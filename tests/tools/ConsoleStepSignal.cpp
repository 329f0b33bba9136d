// Loaded into console_steps or the program with LD_PRELOAD, never linked into either: the first time
// the console layer reaches the step CONSOLE_STEP (ConsoleSteps.h), told by the system calls it
// makes, or the CONSOLE_STEP_COUNTth time, sends the process the signal CONSOLE_STEP_SIGNAL, or with
// CONSOLE_STEP_SHELL_TAKES=1 does what a shell does that takes the terminal back: gives the
// foreground to the parent's process group and sets a mode of its own (the one there with line
// editing and echo). Once it has acted it only passes the calls on, so the handlers' own calls count
// for nothing. With CONSOLE_POP_ORDER=1 it writes "popped over a given-back mode" to standard error
// wherever the keyboard protocol's pop goes to a terminal that holds a mode with line editing by
// then. CONSOLE_HOLD_SET_MS holds the first set of raw mode back that long, as a loaded machine holds
// a process up between its look at the mode and its set; CONSOLE_POP_FAILS=1 makes every pop of the
// keyboard protocol's flags fail (EIO), as on a terminal that takes nothing more.
#include "ConsoleSteps.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool sent = false;
int raw_sets = 0;
int terminal_reads = 0;
int reached_count = 0;

bool set_to(const char* variable, const char* value) {
  const char* set = std::getenv(variable);
  return set != nullptr && std::strcmp(set, value) == 0;
}

template <typename Function> Function* real(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// The shell takes the terminal: the program is in the background from here on. Its own change of
// mode is made with SIGTTOU held off, as a shell's is, which is allowed from the background.
void shell_takes(int terminal) {
  static auto* set = real<int(int, int, const termios*)>("tcsetattr");
  static auto* mask = real<int(int, const sigset_t*, sigset_t*)>("sigprocmask");
  sigset_t sigttou;
  sigemptyset(&sigttou);
  sigaddset(&sigttou, SIGTTOU);
  sigset_t previous;
  mask(SIG_BLOCK, &sigttou, &previous);
  tcsetpgrp(terminal, getpgid(getppid()));
  termios mode{};
  tcgetattr(terminal, &mode);
  mode.c_lflag |= ICANON | ECHO;
  set(terminal, TCSANOW, &mode);
  mask(SIG_SETMASK, &previous, nullptr);
}

void reached(const char* step, int terminal = -1) {
  const char* wanted = std::getenv("CONSOLE_STEP");
  const char* signal_number = std::getenv("CONSOLE_STEP_SIGNAL");
  const char* shell = std::getenv("CONSOLE_STEP_SHELL_TAKES");
  if (sent || wanted == nullptr || std::strcmp(step, wanted) != 0) {
    return;
  }
  const char* count = std::getenv("CONSOLE_STEP_COUNT");
  if (count != nullptr && ++reached_count < std::atoi(count)) {
    return;
  }
  if (shell != nullptr && std::strcmp(shell, "1") == 0 && terminal >= 0) {
    sent = true;
    shell_takes(terminal);
  } else if (signal_number != nullptr) {
    sent = true;
    kill(getpid(), std::atoi(signal_number));
  }
}

bool is_raw(const termios* mode) { return (mode->c_lflag & ICANON) == 0; }

} // namespace

extern "C" int tcgetattr(int descriptor, termios* mode) {
  static auto* call = real<int(int, termios*)>("tcgetattr");
  reached("before_save");
  // A later wait looks at the mode before it sets raw mode again, and sets it only over a mode that
  // is not raw: the first look after the first set and the first read.
  if (raw_sets > 0 && terminal_reads > 0) {
    reached("before_set_again", descriptor);
  }
  const int result = call(descriptor, mode);
  reached("after_save");
  return result;
}

extern "C" int tcsetattr(int descriptor, int when, const termios* mode) {
  static auto* call = real<int(int, int, const termios*)>("tcsetattr");
  const bool raw = is_raw(mode);
  if (raw && raw_sets++ == 0) {
    reached("before_set", descriptor);
    if (const char* hold = std::getenv("CONSOLE_HOLD_SET_MS"); hold != nullptr) {
      const long ms = std::atol(hold);
      const timespec duration{ms / 1000, ms % 1000 * 1000000};
      nanosleep(&duration, nullptr);
    }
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
    reached("before_read", descriptor);
  }
  const ssize_t result = call(descriptor, buffer, count);
  if (terminal) {
    ++terminal_reads;
    reached("after_read", descriptor);
  }
  return result;
}

extern "C" ssize_t write(int descriptor, const void* buffer, size_t count) {
  static auto* call = real<ssize_t(int, const void*, size_t)>("write");
  static constexpr char pop[] = "\x1b[<u";
  const bool popping =
      count == sizeof pop - 1 && std::memcmp(buffer, pop, count) == 0 && isatty(descriptor) == 1;
  if (popping && set_to("CONSOLE_POP_FAILS", "1")) {
    errno = EIO;
    return -1;
  }
  if (popping && set_to("CONSOLE_POP_ORDER", "1")) {
    termios mode{};
    if (tcgetattr(descriptor, &mode) == 0 && !is_raw(&mode)) {
      static constexpr char notice[] = "popped over a given-back mode\n";
      (void)call(STDERR_FILENO, notice, sizeof notice - 1);
    }
  }
  return call(descriptor, buffer, count);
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
