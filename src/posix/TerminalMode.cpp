// The terminal's mode during a wait, and its safety under signals: whatever ends, stops or continues
// the process, the terminal is never left in mode 0 for the shell.
#include "Terminal.h"

#include "RetryInterrupted.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal whose mode a wait changes, for the handlers.
int terminal = -1;

// The mode to give back, and mode 0. The signal handlers read both, and only while in_wait is set;
// they are written only while it is clear.
termios saved_mode{};
termios raw_mode{};
// From just before mode 0 is set to just after the saved mode is back.
volatile std::sig_atomic_t in_wait = 0;

// Every handled signal, and SIGTTOU: a handler's change of mode from the background would stop the
// process, which then could not die. Held off while a handler runs and while a wait ends.
sigset_t handled_signals_and_sigttou{};

// Signal handlers make only async-signal-safe calls: tcgetattr, tcsetattr, tcgetpgrp, getpgrp,
// sigaction, sigprocmask, raise. The two that return to the interrupted call keep errno for it.

// Only a mode that this program set is given back. During a wait the terminal may hold another: a
// background job is stopped before mode 0 gets in, and a shell puts its own mode back when a job
// stops. Comparing the flags that mode 0 changes tells the two apart.
bool terminal_holds_raw_mode() {
  termios current{};
  return in_wait != 0 && tcgetattr(terminal, &current) == 0 && current.c_lflag == raw_mode.c_lflag &&
         current.c_iflag == raw_mode.c_iflag;
}

void give_mode_back() {
  if (terminal_holds_raw_mode()) {
    tcsetattr(terminal, TCSANOW, &saved_mode);
  }
}

void set_raw_mode_again() {
  if (in_wait != 0 && tcgetpgrp(terminal) == getpgrp()) {
    tcsetattr(terminal, TCSANOW, &raw_mode);
  }
}

void set_default_action(int signal_number, struct sigaction* previous) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, previous);
}

extern "C" void restore_and_die(int signal_number) {
  give_mode_back();
  set_default_action(signal_number, nullptr);
  // The signal is blocked while its handler runs: it comes again, now with its default action, as
  // soon as the handler returns. A fault comes again anyway, when its instruction runs again.
  (void)raise(signal_number);
}

extern "C" void restore_and_stop(int signal_number) {
  const int saved_errno = errno;
  give_mode_back();
  struct sigaction own_action {};
  set_default_action(signal_number, &own_action);
  sigset_t stop_set;
  sigemptyset(&stop_set);
  sigaddset(&stop_set, signal_number);
  sigprocmask(SIG_UNBLOCK, &stop_set, nullptr);
  (void)raise(signal_number); // stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &stop_set, nullptr);
  sigaction(signal_number, &own_action, nullptr);
  // A stop that the system discarded (an orphaned process group) is no stop: the wait goes on.
  set_raw_mode_again();
  errno = saved_errno;
}

extern "C" void resume_wait(int) {
  const int saved_errno = errno;
  set_raw_mode_again();
  errno = saved_errno;
}

// What becomes of each signal while the program runs, installed once at start-up. A signal that is
// ignored at start-up stays ignored.
struct SignalHandling {
  int signal_number;
  void (*handler)(int);
};

const SignalHandling Signals[] = {
    // The default ends the process, which would leave the terminal without echo: the mode comes back
    // first, then the process dies of the same signal, so the parent still sees the cause.
    {SIGHUP, restore_and_die},
    {SIGINT, restore_and_die},
    {SIGQUIT, restore_and_die},
    {SIGILL, restore_and_die},
    {SIGTRAP, restore_and_die},
    {SIGABRT, restore_and_die},
    {SIGBUS, restore_and_die},
    {SIGFPE, restore_and_die},
    {SIGUSR1, restore_and_die},
    {SIGSEGV, restore_and_die},
    {SIGUSR2, restore_and_die},
    {SIGALRM, restore_and_die},
    {SIGTERM, restore_and_die},
    {SIGXCPU, restore_and_die},
    {SIGVTALRM, restore_and_die},
    {SIGPROF, restore_and_die},
    {SIGSYS, restore_and_die},
#ifdef SIGPOLL
    {SIGPOLL, restore_and_die},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, restore_and_die},
#endif
#ifdef SIGPWR
    {SIGPWR, restore_and_die},
#endif
    // The default stops the process: the shell's terminal gets its mode back for the time of the stop.
    {SIGTSTP, restore_and_stop},
    // A stopped wait goes on: in the foreground it sets mode 0 again, which the shell may have changed.
    {SIGCONT, resume_wait},
    // A failed write comes back as an error to report, not as the end of the process.
    {SIGPIPE, SIG_IGN},
    {SIGXFSZ, SIG_IGN},
};

// The real-time signals end the process by default too; their numbers are known only at run time.
template <typename Visit> void for_each_signal(Visit visit) {
  for (const SignalHandling& handling : Signals) {
    visit(handling.signal_number, handling.handler);
  }
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    visit(signal_number, restore_and_die);
  }
}

bool set_mode(const termios& mode) {
  // TCSANOW: the flushing forms would throw away keys typed ahead.
  return retry_interrupted([&] { return tcsetattr(terminal, TCSANOW, &mode); }) == 0;
}

} // namespace

void install_signal_handlers() {
  sigemptyset(&handled_signals_and_sigttou);
  sigaddset(&handled_signals_and_sigttou, SIGTTOU);
  for_each_signal([](int signal_number, void (*handler)(int)) {
    if (handler != SIG_IGN) {
      sigaddset(&handled_signals_and_sigttou, signal_number);
    }
  });
  for_each_signal([](int signal_number, void (*handler)(int)) {
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
      return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = handled_signals_and_sigttou;
    // The interrupted read goes on after a stop.
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
  });
}

bool save_terminal_mode(int descriptor_to_watch) {
  terminal = descriptor_to_watch;
  return tcgetattr(terminal, &saved_mode) == 0;
}

unsigned char saved_erase_character() { return saved_mode.c_cc[VERASE]; }

bool set_terminal_raw_mode() {
  raw_mode = saved_mode;
  // ICANON: keys one at a time, without Enter. ECHO, ECHONL: nothing typed appears. ISIG: Ctrl+C,
  // Ctrl+\ and Ctrl+Z are keys, not signals. IEXTEN: Ctrl+V and Ctrl+O are keys too.
  raw_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  // IXON: Ctrl+S and Ctrl+Q are keys, not flow control. ICRNL, INLCR, IGNCR: Enter and Ctrl+J
  // arrive as the bytes the keyboard sent. ISTRIP: the eighth bit stays, so a UTF-8 character is
  // one key and not two. PARMRK, INPCK: a byte 0xFF arrives alone, not doubled, and no parity
  // check marks or drops a byte.
  raw_mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | INPCK);
  // One byte is enough to make the terminal readable, with no time limit: the wait sleeps in poll
  // until a key comes, and uses no CPU meanwhile.
  raw_mode.c_cc[VMIN] = 1;
  raw_mode.c_cc[VTIME] = 0;
  // The output flags stay: the report is written after the mode is back anyway.
  // The handlers may read both modes from here on.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  in_wait = 1;
  // Nothing is held off here: a background job stops in tcsetattr (SIGTTOU) until it is brought to
  // the foreground, and a signal that ends it meanwhile must get through.
  const bool set = set_mode(raw_mode);
  if (!set) {
    in_wait = 0;
  }
  return set;
}

bool restore_terminal_mode() {
  // The wait ends and the mode comes back with the handlers held off: none can see the wait half
  // over and set mode 0 again behind it. SIGTTOU is held off too, so giving the mode back never
  // stops the program.
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled_signals_and_sigttou, &previous);
  in_wait = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const bool restored = set_mode(saved_mode);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return restored;
}
