// The console input layer over a POSIX terminal: the controlling terminal stands in for the
// console's input buffer, and the terminal's bytes are decoded into key-down records.
#include "console/ConsoleInput.h"
#include "console/ConsoleInputSteps.h"
#include "console/TerminalDecoder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

void (*console_step_hook)(ConsoleStep step) = nullptr;

namespace {

void step(ConsoleStep reached) {
  if (console_step_hook != nullptr) {
    console_step_hook(reached);
  }
}

// The controlling terminal, never standard input: keys come from the keyboard even when standard
// input is a file.
int terminal = -1;

// The mode to give back, and mode 0. The signal handlers read both, and only while in_wait is set;
// they are written only while it is clear.
termios saved_mode{};
termios raw_mode{};
// From just before mode 0 is set to just after the saved mode is back.
volatile std::sig_atomic_t in_wait = 0;

// Bytes read from the terminal but not yet taken as keys. Bytes are read one at a time, and more
// only while the decoder cannot yet tell the key, so the queue never holds more than the decoder may
// leave undecided plus the byte that decides it.
unsigned char queued[longest_undecided_input + 1];
std::size_t queued_count = 0;

// How long the rest of a sequence may take to arrive before the bytes are taken as they stand: a
// terminal sends a whole sequence at once, a person cannot type ESC and [ that fast.
constexpr int sequence_timeout_ms = 10;

// Every handled signal, and SIGTTOU: a handler's change of mode from the background would stop the
// process, which then could not die. Held off while a handler runs and while a wait ends.
sigset_t held_off{};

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

void take_terminal_again() {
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
  take_terminal_again();
  errno = saved_errno;
}

extern "C" void resume_wait(int) {
  const int saved_errno = errno;
  take_terminal_again();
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

void install_signal_handlers() {
  sigemptyset(&held_off);
  sigaddset(&held_off, SIGTTOU);
  for_each_signal([](int signal_number, void (*handler)(int)) {
    if (handler != SIG_IGN) {
      sigaddset(&held_off, signal_number);
    }
  });
  for_each_signal([](int signal_number, void (*handler)(int)) {
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
      return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = held_off;
    // The interrupted read goes on after a stop.
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
  });
}

// A system call, made again for as long as a signal interrupts it.
template <typename Call> auto retry_interrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) {
      return result;
    }
  }
}

bool set_mode(const termios& mode) {
  // TCSANOW: the flushing forms would throw away keys typed ahead.
  return retry_interrupted([&] { return tcsetattr(terminal, TCSANOW, &mode); }) == 0;
}

enum class ByteRead { got, none_in_time, failed };

// Appends one byte from the terminal, waiting up to timeout_ms for it (-1: as long as it takes).
// One byte at a time: whatever the program does not take stays in the terminal, for the shell after
// the exit. The terminal does not block, so a byte that is already there costs one read and no poll.
// End of file or an error (a hangup gives either) is a failure: the caller gives up instead of
// reading again.
ByteRead read_byte(int timeout_ms) {
  for (;;) {
    step(ConsoleStep::before_read);
    const ssize_t count = retry_interrupted([] { return read(terminal, queued + queued_count, 1); });
    step(ConsoleStep::after_read);
    if (count == 1) {
      ++queued_count;
      return ByteRead::got;
    }
    if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      return ByteRead::failed;
    }
    pollfd waiting{terminal, POLLIN, 0};
    const int ready = retry_interrupted([&] { return poll(&waiting, 1, timeout_ms); });
    if (ready == 0) {
      return ByteRead::none_in_time;
    }
    if (ready < 0) {
      return ByteRead::failed;
    }
  }
}

void drop_queued(std::size_t count) {
  std::copy(queued + count, queued + queued_count, queued);
  queued_count -= count;
}

} // namespace

void console_open() {
  install_signal_handlers();
  // O_NOCTTY: opening the terminal must not change which terminal controls the process. O_NONBLOCK:
  // the waits block in poll, so the rest of a sequence can be read without one (it is this
  // descriptor's own, not the shell's).
  int descriptor = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  // With standard output closed the terminal would become descriptor 1, and the report would go to
  // the screen while the program believes it wrote to standard output.
  if (descriptor >= 0 && descriptor <= STDERR_FILENO) {
    const int high = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(descriptor);
    descriptor = high;
  }
  terminal = descriptor;
}

void console_close() {
  if (terminal >= 0) {
    close(terminal);
    terminal = -1;
  }
}

bool console_save_mode() {
  step(ConsoleStep::before_save);
  const bool saved = tcgetattr(terminal, &saved_mode) == 0;
  step(ConsoleStep::after_save);
  return saved;
}

bool console_set_raw_mode() {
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
  step(ConsoleStep::before_set);
  // The handlers may read both modes from here on.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  in_wait = 1;
  // Nothing is held off here: a background job stops in tcsetattr (SIGTTOU) until it is brought to
  // the foreground, and a signal that ends it meanwhile must get through.
  const bool set = set_mode(raw_mode);
  step(ConsoleStep::after_set);
  if (!set) {
    in_wait = 0;
  }
  return set;
}

bool console_restore_mode() {
  // The wait ends and the mode comes back with the handlers held off: none can see the wait half
  // over and set mode 0 again behind it. SIGTTOU is held off too, so giving the mode back never
  // stops the program.
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &held_off, &previous);
  step(ConsoleStep::restore_begun);
  in_wait = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const bool restored = set_mode(saved_mode);
  step(ConsoleStep::mode_restored);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  step(ConsoleStep::restore_ended);
  return restored;
}

// A key is read up to its last byte and no further, but for one exception: the decoder needs the byte
// after some keys to tell them from the start of a longer sequence. Those are ESC O, then a byte that
// ends no SS3 key (Alt+O); ESC, then another sequence or a control byte (Alt+[, Alt+], Alt+Esc); a
// broken-off sequence, then the control byte that broke it; and a UTF-8 lead byte, then a byte that
// does not continue it (the lead byte taken as Latin-1). The byte that decided stays queued for the
// next wait; after the last wait it is lost, since a terminal cannot take a byte back.
bool console_read_record(InputRecord& record) {
  const unsigned char erase_character = saved_mode.c_cc[VERASE];
  for (;;) {
    if (queued_count == 0 && read_byte(-1) != ByteRead::got) {
      return false;
    }
    const std::span<const unsigned char> bytes(queued, queued_count);
    DecodeResult decoded = decode_terminal_bytes(bytes, true, erase_character);
    if (decoded.status == DecodeStatus::incomplete) {
      const ByteRead more =
          queued_count < sizeof queued ? read_byte(sequence_timeout_ms) : ByteRead::none_in_time;
      if (more == ByteRead::failed) {
        return false;
      }
      if (more == ByteRead::got) {
        continue;
      }
      decoded = decode_terminal_bytes(bytes, false, erase_character);
    }
    drop_queued(decoded.consumed);
    if (decoded.status == DecodeStatus::key) {
      record = decoded.record;
      return true;
    }
  }
}
