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

// The mode to give back, saved at the first wait and again where a later wait or a continue finds
// another than raw mode, and raw mode, made from it. The signal handlers read and write both, and
// only while in_run is set; the run writes them only while in_run is clear or the handlers are held
// off.
termios saved_mode{};
termios raw_mode{};
bool mode_saved = false;
// From just before raw mode is first set to just after the saved mode is back for good, at the end
// of the run: between two waits raw mode holds too, so a key that comes then is the next wait's,
// never echoed, never a signal or flow control.
volatile std::sig_atomic_t in_run = 0;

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
  // The output flags stay: the run writes its lines in this mode, and they look as they always do.
}

// Whether the mode is this program's raw mode. The terminal may hold another: a background job is
// stopped before raw mode gets in, a shell puts its own mode back when a job stops, another program
// sets its own. Comparing the flags that raw mode changes tells them apart.
bool is_raw_mode(const termios& mode) {
  return mode.c_lflag == raw_mode.c_lflag && mode.c_iflag == raw_mode.c_iflag;
}

bool terminal_holds_raw_mode() {
  termios current{};
  return tcgetattr(keys_terminal(), &current) == 0 && is_raw_mode(current);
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
// tcgetpgrp, getpgrp, and write for the keyboard protocol's flags), and the modes only while in_run
// is set.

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

// The keyboard protocol's flags go with the run's raw mode: popped first, so that the shell's mode
// comes back over its own keys' bytes; pushed last, once raw mode is set.

void give_saved_mode_back() {
  if (in_run != 0 && terminal_holds_raw_mode()) {
    pop_keyboard_flags();
    tcsetattr(keys_terminal(), TCSANOW, &saved_mode);
  }
}

void set_raw_mode_again() {
  // Never from the background, nor on a terminal the session lost: the terminal is someone else's
  // then, whatever mode it holds.
  if (in_run == 0 || !terminal_in_foreground()) {
    return;
  }
  // Static, as GCC 12 takes a local's copy into saved_mode for a dangling pointer: one caller at a
  // time, since the run calls this with the handlers held off and each handler holds the others off.
  static termios found_mode{};
  if (tcgetattr(keys_terminal(), &found_mode) != 0) {
    return;
  }
  // Someone else left this mode: it is the one to give back now.
  if (!is_raw_mode(found_mode)) {
    saved_mode = found_mode;
    make_raw_mode();
  }
  if (tcsetattr(keys_terminal(), TCSANOW, &raw_mode) == 0) {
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
  return mode_saved ? ModeSave::saved : ModeSave::failed;
}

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
  make_raw_mode();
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

bool give_terminal_back() {
  if (in_run == 0) {
    return true;
  }
  // The run ends and the mode comes back with the handlers held off: none can see the run half over
  // and set raw mode again behind it. SIGTTOU is held off too, so giving the mode back never stops
  // the program. Only raw mode is given back: a run that outlived its shell's job finds the shell's
  // own mode there, and leaves it.
  bool restored = true;
  with_handlers_held_off(Sigttou::held_off, [&] {
    in_run = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (terminal_holds_raw_mode()) {
      pop_keyboard_flags();
      restored = set_mode(saved_mode);
    } else if (terminal_in_foreground()) {
      // Another run beside this one (cronometro | cronometro) ended first and gave its own saved mode
      // back over the raw mode the two share: the terminal is still this run's, and the entry on top
      // of its stack is the one this run pushed. In the background, as at an orphaned group's end,
      // the terminal and the top entry are the shell's, and both stay.
      pop_keyboard_flags();
    }
  });
  return restored;
}
