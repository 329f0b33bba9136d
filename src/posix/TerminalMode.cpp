// The terminal's mode through the run, and its safety under signals: mode 0 from the first wait to
// the end of the run, and whatever ends, stops or continues the process, the terminal is never left
// in mode 0 for the shell.
#include "Terminal.h"

#include "RetryInterrupted.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal whose mode the run changes, for the handlers.
int terminal = -1;

// The mode to give back, saved at the first wait, and mode 0. The signal handlers read both, and
// only while in_run is set; they are written only while it is clear.
termios saved_mode{};
termios raw_mode{};
bool mode_saved = false;
// From just before mode 0 is first set to just after the saved mode is back for good, at the end of
// the run: between two waits mode 0 holds too, so a key that comes then is the next wait's, never
// echoed, never a signal or flow control.
volatile std::sig_atomic_t in_run = 0;

// Every handled signal, SIGTTOU among them: held off while a handler runs, so that a handler's
// change of mode from the background does not stop the process, which then could not die; and
// while the run gives the terminal back.
sigset_t handled_signals{};

// Signal handlers make only async-signal-safe calls: tcgetattr, tcsetattr, tcgetpgrp, getpgrp,
// sigaction, sigprocmask, raise. The two that return to the interrupted call keep errno for it.

// Whether the shell has given the terminal to this program. A terminal that is not the controlling
// one (tcgetpgrp fails) has no job control: the program always has it.
bool in_foreground() {
  const pid_t group = tcgetpgrp(terminal);
  return group < 0 || group == getpgrp();
}

// Only a mode that this program set is given back. During a wait the terminal may hold another: a
// background job is stopped before mode 0 gets in, and a shell puts its own mode back when a job
// stops. Comparing the flags that mode 0 changes tells the two apart.
bool terminal_holds_raw_mode() {
  termios current{};
  return in_run != 0 && tcgetattr(terminal, &current) == 0 && current.c_lflag == raw_mode.c_lflag &&
         current.c_iflag == raw_mode.c_iflag;
}

void give_mode_back() {
  if (terminal_holds_raw_mode()) {
    tcsetattr(terminal, TCSANOW, &saved_mode);
  }
}

void set_raw_mode_again() {
  if (in_run != 0 && in_foreground()) {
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
  // A stop that the system discarded (an orphaned process group) is no stop: the run goes on.
  set_raw_mode_again();
  errno = saved_errno;
}

extern "C" void resume_run(int) {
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
    // A stopped run goes on: in the foreground it sets mode 0 again, which the shell may have changed.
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

bool set_mode(const termios& mode) {
  // TCSANOW: the flushing forms would throw away keys typed ahead.
  return retry_interrupted([&] { return tcsetattr(terminal, TCSANOW, &mode); }) == 0;
}

} // namespace

void install_signal_handlers() {
  sigemptyset(&handled_signals);
  for_each_signal([](int signal_number, void (*handler)(int)) {
    if (handler != SIG_IGN) {
      sigaddset(&handled_signals, signal_number);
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
    action.sa_mask = handled_signals;
    // The interrupted read goes on after a stop.
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
  });
}

bool save_terminal_mode(int descriptor_to_watch) {
  if (mode_saved) {
    return true;
  }
  terminal = descriptor_to_watch;
  // A job started in the background stops here until it is in the foreground, as a background job
  // that touches its terminal does: the mode to give back is the one the shell holds for it there,
  // not its own line editor's while the job waits. tcdrain changes nothing, so the call that the
  // continue restarts does no harm; an orphaned job gets an error instead, and leaves the terminal.
  if (!in_foreground() && tcdrain(terminal) != 0) {
    return false;
  }
  mode_saved = tcgetattr(terminal, &saved_mode) == 0;
  return mode_saved;
}

unsigned char saved_erase_character() { return saved_mode.c_cc[VERASE]; }

bool saved_mode_reads_enter_as_line_feed() { return (saved_mode.c_iflag & ICRNL) != 0; }

bool set_terminal_raw_mode() {
  if (in_run != 0) {
    // Mode 0 holds from the first wait on; a wait in the foreground sets it again, as a continue
    // does, in case the shell changed it meanwhile.
    set_raw_mode_again();
    return true;
  }
  raw_mode = saved_mode;
  // ICANON: keys one at a time, without Enter. ECHO, ECHONL: nothing typed appears. ISIG: Ctrl+C,
  // Ctrl+\ and Ctrl+Z are keys, not signals. IEXTEN: Ctrl+V and Ctrl+O are keys too.
  raw_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  // IXON: Ctrl+S and Ctrl+Q are keys, not flow control. INLCR, IGNCR: Enter and Ctrl+J arrive as
  // bytes, none dropped. ICRNL stays as the shell has it: the terminal applies it as a byte arrives,
  // so an Enter typed ahead stays a line end for whoever reads next, and the decoder is told.
  // ISTRIP: the eighth bit stays, so a UTF-8 character is one key and not two. PARMRK, INPCK: a byte
  // 0xFF arrives alone, not doubled, and no parity check marks or drops a byte.
  raw_mode.c_iflag &= ~static_cast<tcflag_t>(IXON | INLCR | IGNCR | ISTRIP | PARMRK | INPCK);
  // One byte is enough to end a read, with no time limit: the wait sleeps in read until a key comes,
  // and uses no CPU meanwhile.
  raw_mode.c_cc[VMIN] = 1;
  raw_mode.c_cc[VTIME] = 0;
  // The output flags stay: the run writes its lines in this mode, and they look as they always do.
  // The handlers may read both modes from here on.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  in_run = 1;
  // Nothing is held off here: a background job stops in tcsetattr (SIGTTOU) until it is brought to
  // the foreground, and a signal that ends it meanwhile must get through.
  const bool set = set_mode(raw_mode);
  if (!set) {
    in_run = 0;
  }
  return set;
}

// A wait's end keeps mode 0 for the next wait; the run gives the terminal back once, at its end.
bool restore_terminal_mode() { return true; }

bool give_terminal_back() {
  if (in_run == 0) {
    return true;
  }
  // The run ends and the mode comes back with the handlers held off: none can see the run half over
  // and set mode 0 again behind it. SIGTTOU is held off too, so giving the mode back never stops the
  // program.
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled_signals, &previous);
  in_run = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const bool restored = set_mode(saved_mode);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return restored;
}
