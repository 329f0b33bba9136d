// The terminal's mode through the run: raw mode from the first wait to the end of the run, and the
// saved mode given back at the end, or by the signal handlers (SignalHandlers.cpp) through the two
// signal-safe calls here. The terminal may not be the program's alone: a shell takes it back at a
// stop, another program beside this one sets a mode of its own, another run sets its raw mode. Every
// look at the mode goes through look_then_take, which tells whose the mode is (ModeOwner.h), and
// sets raw mode only over a mode that nobody reads keys in; only this run's raw mode is given back.
#include "Terminal.h"

#include "ModeOwner.h"
#include "RetryInterrupted.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace {

// The mode to give back, and raw mode, made from it. Written by look_then_take alone, which the run
// calls with the stop and continue handlers held off (those take the terminal too), and the
// handlers call with every other handler held off. A deadly handler that comes in the middle of a
// take reads them only to give the mode back over this run's raw mode, which the terminal holds only
// once both are whole.
termios saved_mode{};
termios raw_mode{};
// raw_mode and saved_mode are made: the run set raw mode at least once.
volatile std::sig_atomic_t raw_mode_made = 0;
// From the first wait's first look to just after the saved mode is back for good, at the end of the
// run: between two waits raw mode holds too, so a key that comes then is the next wait's, never
// echoed, never a signal or flow control. The handlers touch the mode only while it is set.
volatile std::sig_atomic_t in_run = 0;
// What the first wait found and set raw mode over: a shell's mode, where the run may ask the
// terminal; or a mode that reads keys as they come, where another program may be reading them too.
bool first_found_shells = false;
// The foreground was reached once: job control lets the run touch the mode from here on.
bool foreground_reached = false;
// When raw mode was last set. Where another run may share the terminal, a set counts only once it
// has held settle_ms: another run that looked before it and then set its own within that time
// would otherwise both think the terminal theirs.
ClockReading set_at{0, 1};

// Longer than any run is held up between its look and its set, so that a set that came after this
// one's shows by the look after the settle: a loaded machine holds a process up for tens of
// milliseconds, a hundred at worst. It costs a run that may share its terminal that much before its
// first read: a key typed meanwhile is read, and timed, at its end.
constexpr std::uint64_t settle_ms = 150;

// This process's id, for its mark, taken at the first look: the program never forks.
pid_t own_id = 0;

void make_raw_mode() {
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
  // One byte is enough to end a read, with no time limit.
  raw_mode.c_cc[VMIN] = 1;
  raw_mode.c_cc[VTIME] = 0;
  // The mark tells this mode from every other run's and from every program's.
  put_run_mark(raw_mode, own_id);
  // The output flags stay: the run writes its lines in this mode, and they look as they always do.
}

// A run that may still be reading: kill answers for a process that lives, EPERM for another user's.
bool process_lives(pid_t process) { return kill(process, 0) == 0 || errno == EPERM; }

ModeOwner owner_of(const termios& mode) {
  const int saved_errno = errno;
  const ModeOwner owner = mode_owner(mode, raw_mode, own_id, process_lives);
  errno = saved_errno;
  return owner;
}

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The one path that changes the mode. TCSANOW: the flushing forms would throw away keys typed ahead.
bool set_mode(const termios& mode) {
  return retry_interrupted([&] { return tcsetattr(keys_terminal(), TCSANOW, &mode); }) == 0;
}

std::uint64_t settle_wanted_ms() { return terminal_may_be_shared() ? settle_ms : 0; }

// This run's raw mode holds: settled, with the flag pushed over it, or still settling.
TerminalHold own_hold() {
  if (milliseconds_since(set_at) < settle_wanted_ms()) {
    return TerminalHold::settling;
  }
  push_keyboard_flags();
  return TerminalHold::ours;
}

// The look, and the set where it finds a mode that nobody reads keys in: a shell's, or the user's own
// at the first set (or given back to it since). Async-signal-safe (tcgetattr, tcsetattr, kill,
// clock_gettime, and write for the flags).
TerminalHold look_then_take(bool may_set) {
  // Static, as GCC 12 takes a local's copy into saved_mode for a dangling pointer: one caller at a
  // time but for a stop handler that comes in the middle of a set, after this look.
  static termios found{};
  if (tcgetattr(keys_terminal(), &found) != 0) {
    return TerminalHold::unknown;
  }
  const ModeOwner owner = owner_of(found);
  switch (owner) {
  case ModeOwner::this_run:
    return own_hold();
  case ModeOwner::another_run:
    // That run reads the terminal now, in a mode whose keys come without the run's flag.
    (void)pop_keyboard_flags();
    return TerminalHold::anothers;
  case ModeOwner::other:
    // Another program that set a mode of its own after the first set reads keys in it: the run
    // reads beside it and leaves it. The user's own mode, found first or given back to since, is
    // the one to give back.
    if (raw_mode_made != 0 && !same_mode(found, saved_mode)) {
      return TerminalHold::others;
    }
    break;
  case ModeOwner::shell:
    break;
  }
  if (!may_set) {
    return TerminalHold::others;
  }
  if (raw_mode_made == 0) {
    first_found_shells = owner == ModeOwner::shell;
  }
  saved_mode = found;
  make_raw_mode();
  raw_mode_made = 1;
  set_at = read_clock();
  return set_mode(raw_mode) ? own_hold() : TerminalHold::unknown;
}

// The stop and continue handlers take the terminal themselves: held off while the run does. SIGTTOU
// gets through, so that a set from the background stops the program there and never goes over the
// shell's mode; and so do the deadly signals, which must end a job stopped at that set.
template <typename Call> void with_takers_held_off(Call call) {
  sigset_t held;
  sigemptyset(&held);
  for (const int taker : {SIGTSTP, SIGTTIN, SIGCONT}) {
    sigaddset(&held, taker);
  }
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &held, &previous);
  call();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// The run's flags popped, then its saved mode given back where the terminal holds its raw mode: where
// another run set its own raw mode over this one's, that run gives its saved mode back at its end.
// Whether no flag of the run's is left.
bool give_flags_and_mode_back() {
  const bool popped = pop_keyboard_flags();
  termios current{};
  if (raw_mode_made != 0 && tcgetattr(keys_terminal(), &current) == 0 &&
      owner_of(current) == ModeOwner::this_run) {
    (void)set_mode(saved_mode);
  }
  return popped;
}

} // namespace

// The calls that the signal handlers make too: only async-signal-safe ones (tcgetattr, tcsetattr,
// tcgetpgrp, getpgrp, kill, clock_gettime, and write and poll for the keyboard protocol's flags), and
// the modes only while in_run is set.

TerminalStanding terminal_standing() {
  const pid_t group = tcgetpgrp(keys_terminal());
  // No foreground group at all (Linux tells 0, for the moment while the session's leader ends and
  // its terminal leaves the session): job control refuses nothing then either.
  if (group == 0) {
    return TerminalStanding::lost;
  }
  if (group > 0) {
    return group == getpgrp() ? TerminalStanding::foreground : TerminalStanding::background;
  }
  // ENOTTY from the terminal the program opened as its controlling one: the session lost it. A
  // hang-up answers EIO instead.
  return errno == ENOTTY && keys_terminal_controls() ? TerminalStanding::lost : TerminalStanding::foreground;
}

void give_saved_mode_back() {
  if (in_run != 0) {
    (void)give_flags_and_mode_back();
  }
}

void set_raw_mode_again() {
  // Never from the background, nor on a terminal the session lost: the terminal is someone else's
  // then, whatever mode it holds.
  if (in_run != 0 && terminal_in_foreground()) {
    (void)look_then_take(true);
  }
}

Foreground reach_foreground() {
  if (foreground_reached) {
    return Foreground::reached;
  }
  // A job started in the background stops here until it is in the foreground, as a background job
  // that touches its terminal does: the mode to give back is the one the shell holds for it there,
  // not its own line editor's while the job waits. tcdrain changes nothing, so the call that the
  // continue restarts does no harm; an orphaned job gets EIO instead, for good: no shell can bring
  // it to the foreground. Some kernels (NetBSD's) let tcdrain through for an orphaned job: only a
  // job that has the terminal by now goes on.
  if (!terminal_in_foreground()) {
    if (tcdrain(keys_terminal()) != 0) {
      return errno == EIO ? Foreground::refused : Foreground::failed;
    }
    if (!terminal_in_foreground()) {
      return Foreground::failed;
    }
  }
  foreground_reached = true;
  return Foreground::reached;
}

TerminalHold take_terminal() {
  // The handlers may take the terminal from the first look on.
  if (in_run == 0) {
    own_id = getpid();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    in_run = 1;
  }
  TerminalHold hold = TerminalHold::unknown;
  with_takers_held_off([&] { hold = look_then_take(true); });
  return hold;
}

TerminalHold look_at_terminal() {
  TerminalHold hold = TerminalHold::unknown;
  with_takers_held_off([&] { hold = look_then_take(false); });
  return hold;
}

int settle_left_ms() {
  const std::uint64_t held = milliseconds_since(set_at);
  const std::uint64_t wanted = settle_wanted_ms();
  return held >= wanted ? 0 : static_cast<int>(wanted - held);
}

bool first_mode_reads_lines() { return first_found_shells; }

unsigned char saved_erase_character() { return saved_mode.c_cc[VERASE]; }

bool saved_mode_reads_enter_as_line_feed() { return (saved_mode.c_iflag & ICRNL) != 0; }

bool give_terminal_back() {
  if (in_run == 0) {
    return true;
  }
  // The run ends and the mode comes back with the handlers held off: none can see the run half over
  // and set raw mode again behind it. SIGTTOU is held off too, so giving the mode back never stops
  // the program. The run's entries go wherever it stands: in an orphaned group too, as no shell
  // that leaves the protocol alone (bash, zsh, dash) would pop them, and its Ctrl+C would come as
  // CSI 99;5u. Only raw mode is given back: a run that outlived its shell's job finds the shell's
  // own mode there, and leaves it.
  bool popped = true;
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &handled_signals(), &previous);
  in_run = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  popped = give_flags_and_mode_back();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return popped;
}
