// The terminal's mode through the run: raw mode from the first wait to the end of the run, and the
// saved mode given back at the end, or by the signal handlers (SignalHandlers.cpp) through the two
// signal-safe calls here. The terminal may not be the program's alone: a shell takes it back at a
// stop, another program beside this one sets a mode of its own and gives another back, so the
// program gives a mode back only over its own raw mode, and saves again whatever mode someone else
// left before it sets raw mode again.
#include "Terminal.h"

#include "RetryInterrupted.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace {

// The mode to give back, and raw mode, made from it. The signal handlers read and write both, and
// only while in_run is set; the run writes them only while in_run is clear or the handlers are held
// off.
termios saved_mode{};
termios raw_mode{};
bool mode_saved = false;
// From just before raw mode is first set to just after the saved mode is back for good, at the end
// of the run: between two waits raw mode holds too, so a key that comes then is the next wait's,
// never echoed, never a signal or flow control.
volatile std::sig_atomic_t in_run = 0;
// Set where the run put raw mode over saved_mode: only then is there a mode of the run's to give
// back. A run that found another program's raw mode has none until it finds another mode.
volatile std::sig_atomic_t raw_mode_set = 0;
// The first wait found another program reading the terminal as keys come (cronometro | cronometro):
// whatever either asks the terminal, its answers may reach the other.
bool another_reader = false;

// A byte of the process's own, never 0 (no character on most systems) or 0xFF.
cc_t run_mark() { return static_cast<cc_t>(getpid() % 254 + 1); }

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
  // A second end of line, which only line editing reads, marks the mode as this run's: another run
  // that sets its own raw mode over it changes the mark.
  raw_mode.c_cc[VEOL2] = run_mark();
  // The output flags stay: the run writes its lines in this mode, and they look as they always do.
}

// Whether a program reads keys in this mode as they come, without line editing or echo: this
// program's raw mode, or another's. A shell holds no such mode while it runs a job in the
// foreground, so a mode found so is never one to give back, and raw mode set over it would be given
// back over another's; where another program set it, that program reads the terminal beside the run.
bool reads_keys_as_they_come(const termios& mode) {
  return (mode.c_lflag & static_cast<tcflag_t>(ICANON | ECHO)) == 0;
}

// Whether the mode is this program's raw mode. The terminal may hold another: a background job is
// stopped before raw mode gets in, a shell puts its own mode back when a job stops, another program
// sets its own. Comparing the flags that raw mode changes tells them apart.
bool is_raw_mode(const termios& mode) {
  return mode.c_lflag == raw_mode.c_lflag && mode.c_iflag == raw_mode.c_iflag;
}

// Whether the mode carries this run's mark: raw mode that another run set over this one's carries
// that run's.
bool carries_run_mark(const termios& mode) { return mode.c_cc[VEOL2] == raw_mode.c_cc[VEOL2]; }

bool terminal_holds_raw_mode() {
  termios current{};
  return tcgetattr(keys_terminal(), &current) == 0 && is_raw_mode(current);
}

// Whether the run has a mode to give back, and the terminal holds the run's raw mode over it, its
// mark too: where another run set its own raw mode over this one's, after this one's look (both
// saved the shell's mode), the later one gives the shell's mode back at its end, and this one
// leaves the other's raw mode to it, so that the other never finds line editing in the middle of a
// wait.
bool run_mode_to_give_back() {
  termios current{};
  return raw_mode_set != 0 && tcgetattr(keys_terminal(), &current) == 0 && is_raw_mode(current) &&
         carries_run_mark(current);
}

bool set_mode(const termios& mode) {
  // TCSANOW: the flushing forms would throw away keys typed ahead.
  return retry_interrupted([&] { return tcsetattr(keys_terminal(), TCSANOW, &mode); }) == 0;
}

// Whether a change of mode from the background stops the program (SIGTTOU let through) or is made
// all the same (held off).
enum class Sigttou { held_off, let_through };

// The run's own calls of what the handlers call too, with the handlers held off.
template <typename Call> void with_handlers_held_off(Sigttou sigttou, Call call) {
  sigset_t held = handled_signals();
  if (sigttou == Sigttou::let_through) {
    sigdelset(&held, SIGTTOU);
  }
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &held, &previous);
  call();
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace

// The calls that the signal handlers make too: only async-signal-safe ones (tcgetattr, tcsetattr,
// tcgetpgrp, getpgrp, and write and poll for the keyboard protocol's flags), and the modes only
// while in_run is set.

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

// The keyboard protocol's flags go with the run: popped first wherever the run ends or stops,
// whatever mode the terminal holds by then (another program beside it may have given its own back),
// so that the shell's mode comes back over its own keys' bytes; pushed last, once raw mode holds in
// the foreground.

// The run's flags popped, then its saved mode given back where the terminal holds its raw mode over
// it. Whether no flag of the run's is left.
bool give_flags_and_mode_back() {
  const bool popped = pop_keyboard_flags();
  if (run_mode_to_give_back()) {
    (void)set_mode(saved_mode);
  }
  return popped;
}

void give_saved_mode_back() {
  if (in_run != 0) {
    (void)give_flags_and_mode_back();
  }
}

// Looks at the mode, and sets raw mode where it finds one that no program reads keys in: that mode
// is the one to give back now. Where it finds raw mode already, the run's own or another's, it
// leaves it: a set after such a look could go over a mode that someone gave back in between. Whether
// raw mode holds.
bool look_then_set_raw_mode() {
  // Static, as GCC 12 takes a local's copy into saved_mode for a dangling pointer: one caller at a
  // time, since the run calls this with the handlers held off, each handler holds the others off,
  // and a SIGTTOU let through at a later wait's set comes only after the look.
  static termios found_mode{};
  if (tcgetattr(keys_terminal(), &found_mode) != 0) {
    return false;
  }
  if (reads_keys_as_they_come(found_mode)) {
    return true;
  }
  saved_mode = found_mode;
  make_raw_mode();
  raw_mode_set = 1;
  return tcsetattr(keys_terminal(), TCSANOW, &raw_mode) == 0;
}

void set_raw_mode_again() {
  // Never from the background, nor on a terminal the session lost: the terminal is someone else's
  // then, whatever mode it holds.
  if (in_run == 0 || !terminal_in_foreground()) {
    return;
  }
  if (look_then_set_raw_mode()) {
    push_keyboard_flags();
  }
}

void push_flag_over_raw_mode() {
  with_handlers_held_off(Sigttou::held_off, [] {
    if (in_run != 0 && terminal_in_foreground() && terminal_holds_raw_mode()) {
      push_keyboard_flags();
    }
  });
}

ModeSave save_terminal_mode() {
  if (mode_saved) {
    return ModeSave::saved;
  }
  const int terminal = keys_terminal();
  // A job started in the background stops here until it is in the foreground, as a background job
  // that touches its terminal does: the mode to give back is the one the shell holds for it there,
  // not its own line editor's while the job waits. tcdrain changes nothing, so the call that the
  // continue restarts does no harm; an orphaned job gets EIO instead, for good: no shell can bring
  // it to the foreground. Some kernels (NetBSD's) let tcdrain through for an orphaned job: only a
  // job that has the terminal by now goes on.
  if (!terminal_in_foreground()) {
    if (tcdrain(terminal) != 0) {
      return errno == EIO ? ModeSave::refused : ModeSave::failed;
    }
    if (!terminal_in_foreground()) {
      return ModeSave::failed;
    }
  }
  mode_saved = tcgetattr(terminal, &saved_mode) == 0;
  // The erase key and Enter's line feed are the shell's in another program's raw mode too: raw mode
  // keeps both.
  another_reader = mode_saved && reads_keys_as_they_come(saved_mode);
  return mode_saved ? ModeSave::saved : ModeSave::failed;
}

bool another_reader_beside() { return another_reader; }

unsigned char saved_erase_character() { return saved_mode.c_cc[VERASE]; }

bool saved_mode_reads_enter_as_line_feed() { return (saved_mode.c_iflag & ICRNL) != 0; }

bool set_terminal_raw_mode() {
  if (in_run != 0) {
    // Raw mode holds from the first wait on; a wait in the foreground sets it again, as a continue
    // does, in case someone changed it meanwhile. SIGTTOU gets through: should the shell take the
    // terminal back between the check and the set, the set stops the program, and never changes the
    // shell's mode.
    with_handlers_held_off(Sigttou::let_through, set_raw_mode_again);
    return true;
  }
  // A look again just before the set: another run that started beside this one (cronometro |
  // cronometro) may have set its raw mode since the save, and reads the terminal now.
  termios found{};
  if (!another_reader && tcgetattr(keys_terminal(), &found) == 0 && reads_keys_as_they_come(found)) {
    another_reader = true;
  }
  make_raw_mode();
  // The handlers may read both modes from here on.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  in_run = 1;
  if (another_reader) {
    return true;
  }
  // Nothing is held off here: a background job stops in tcsetattr (SIGTTOU) until it is brought to
  // the foreground, and a signal that ends it meanwhile must get through. Marked before the set, so
  // that a handler right after it gives the mode back; one before it finds no raw mode to give
  // back over.
  raw_mode_set = 1;
  const bool set = set_mode(raw_mode);
  if (!set) {
    raw_mode_set = 0;
    in_run = 0;
    return false;
  }
  return true;
}

bool look_for_another_reader() {
  // Two runs that start at once may both have looked before either set raw mode: the mark says which
  // set last, and the earlier one has a reader beside it.
  termios found{};
  if (!another_reader && raw_mode_set != 0 && tcgetattr(keys_terminal(), &found) == 0 &&
      reads_keys_as_they_come(found) && !carries_run_mark(found)) {
    another_reader = true;
  }
  return another_reader;
}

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
  with_handlers_held_off(Sigttou::held_off, [&] {
    in_run = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    popped = give_flags_and_mode_back();
  });
  return popped;
}
