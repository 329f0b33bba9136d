// What each signal does to the run, installed once at start-up: whatever ends, stops or continues
// the process, the terminal is never left in raw mode for the shell. The handlers reach the
// terminal's mode through the signal-safe calls of TerminalMode.cpp.
#include "Terminal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Every handled signal, SIGTTOU among them: held off while a handler runs, so that a handler's
// change of mode from the background does not stop the process, which then could not die; and
// while the run gives the terminal back.
sigset_t handled{};

// A pipe of the program's own that each continue writes a byte into: a wait that looked where the
// program stands, and then was stopped and continued before its sleep began, would sleep through
// a change of foreground that no signal interrupts any more. It sleeps on this pipe too, wakes at
// once and looks again. Both ends never block, so that a full pipe (a byte there is notice enough)
// cannot hold up the handler, nor an empty one the wait that drains it. -1: none.
int continued[2] = {-1, -1};

// Signal handlers make only async-signal-safe calls: those of the mode's signal-safe functions
// (tcgetattr, tcsetattr, tcgetpgrp, getpgrp, kill, clock_gettime, and write and poll for the keyboard
// protocol's flags), sigaction, sigprocmask, raise and write, and stores to volatile sig_atomic_t. The two
// that return to the interrupted call keep errno for it.

void set_default_action(int signal_number, struct sigaction* previous) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, previous);
}

extern "C" void restore_and_die(int signal_number) {
  give_saved_mode_back();
  set_default_action(signal_number, nullptr);
  // The signal is blocked while its handler runs: it comes again, now with its default action, as
  // soon as the handler returns. A fault comes again anyway, when its instruction runs again.
  (void)raise(signal_number);
}

extern "C" void restore_and_stop(int signal_number) {
  const int saved_errno = errno;
  give_saved_mode_back();
  struct sigaction own_action {};
  set_default_action(signal_number, &own_action);
  sigset_t stop_set;
  sigemptyset(&stop_set);
  sigaddset(&stop_set, signal_number);
  sigprocmask(SIG_UNBLOCK, &stop_set, nullptr);
  (void)raise(signal_number); // stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &stop_set, nullptr);
  sigaction(signal_number, &own_action, nullptr);
  // A stop that the system discarded (an orphaned process group) is no stop: the run goes on.
  set_raw_mode_again();
  errno = saved_errno;
}

extern "C" void resume_run(int) {
  const int saved_errno = errno;
  forget_waiting_bytes();
  set_raw_mode_again();
  if (continued[1] >= 0) {
    (void)write(continued[1], "", 1);
  }
  errno = saved_errno;
}

// The notice pipe, made before any handler may write to it; none where the system refuses one, and
// a wait then looks again only where a signal interrupts its sleep.
void make_continued_pipe() {
  int ends[2];
  if (pipe(ends) != 0) {
    return;
  }
  for (int& end : ends) {
    end = descriptor_above_standard(end);
    if (end >= 0) {
      (void)fcntl(end, F_SETFL, O_NONBLOCK);
    }
  }
  if (ends[0] < 0 || ends[1] < 0) {
    for (const int end : ends) {
      if (end >= 0) {
        close(end);
      }
    }
    return;
  }
  continued[0] = ends[0];
  continued[1] = ends[1];
}

// What becomes of each signal while the program runs. A signal that is ignored at start-up stays
// ignored.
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
// Only some systems have these, or end the process with them: each is left out where it is not
// so. SIGPOLL: Linux, where it is SIGIO (macOS and the BSDs ignore their SIGIO). SIGSTKFLT:
// Linux. SIGPWR: Linux (NetBSD ignores its own). SIGEMT: macOS, FreeBSD, OpenBSD, NetBSD.
#if defined(SIGPOLL) && defined(__linux__)
    {SIGPOLL, restore_and_die},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, restore_and_die},
#endif
#if defined(SIGPWR) && defined(__linux__)
    {SIGPWR, restore_and_die},
#endif
#ifdef SIGEMT
    {SIGEMT, restore_and_die},
#endif
    // The default stops the process: the shell's terminal gets its mode back for the time of the stop.
    // The system sends SIGTTIN and SIGTTOU to a background job that reads or changes its terminal,
    // and anyone may send them.
    {SIGTSTP, restore_and_stop},
    {SIGTTIN, restore_and_stop},
    {SIGTTOU, restore_and_stop},
    // A stopped run goes on: in the foreground it sets raw mode again, which the shell may have changed.
    {SIGCONT, resume_run},
    // A failed write comes back as an error to report, not as the end of the process.
    {SIGPIPE, SIG_IGN},
    {SIGXFSZ, SIG_IGN},
};

template <typename Visit> void for_each_signal(Visit visit) {
  for (const SignalHandling& handling : Signals) {
    visit(handling.signal_number, handling.handler);
  }
#ifdef SIGRTMIN
  // The real-time signals end the process by default too; their numbers are known only at run time.
  // Linux, FreeBSD and NetBSD have them; macOS and OpenBSD have none.
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    visit(signal_number, restore_and_die);
  }
#endif
}

bool ignored_now(int signal_number) {
  struct sigaction previous {};
  return sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN;
}

} // namespace

void install_signal_handlers() {
  make_continued_pipe();
  sigemptyset(&handled);
  for_each_signal([](int signal_number, void (*handler)(int)) {
    if (handler != SIG_IGN) {
      sigaddset(&handled, signal_number);
    }
  });
  for_each_signal([](int signal_number, void (*handler)(int)) {
    // Each is asked for before it is set: a set that returned the ignoring it replaced would leave
    // an instant with a handler in its place.
    if (ignored_now(signal_number)) {
      return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = handled;
    // A call that a stop or a continue interrupts goes on, where no retry of ours would come: the
    // tcdrain of the first save, and standard output's writes, which the stream library would take
    // for a failure. The waits and reads retry themselves.
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
  });
}

const sigset_t& handled_signals() { return handled; }

int continue_notices_descriptor() { return continued[0]; }

void end_by_hang_up() {
  // The handler gives the mode back where the terminal still takes one, then dies of the signal.
  if (!ignored_now(SIGHUP)) {
    (void)raise(SIGHUP);
  }
}
