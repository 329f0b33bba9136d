// The keyboard protocol of kitty and the terminals that followed it (foot, WezTerm, ghostty, ...),
// and all that the run knows of it, as one state whose every change is made here: undecided until
// the first wait decides; then asked, or never asked (gave_way: another run held the terminal;
// off: nothing may be asked); asked, answered once the flags' answer came (the terminal has it) and
// on once the attributes' came after it, or off where they came alone or nothing came in time.
// Where the terminal has it, its first flag is pushed, so that every key comes whole, Esc and the
// keys with Ctrl that legacy bytes cannot tell among them. The flag follows the run's raw mode
// (TerminalMode.cpp): pushed where the terminal holds it, popped wherever the run ends, stops or
// loses the terminal, whatever mode the terminal holds by then.
#include "Terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdint>

namespace {

// ESC 7 first saves the cursor: st and terminology read CSI ? u as CSI u, a restore of the cursor,
// which then puts it back where it is. The cost: a program that saved the cursor before the run and
// restores it after finds it where the run's first wait was. Then the flags in force (CSI ? u), then
// the primary device attributes (CSI c), which every terminal of the VT100 family answers, after the
// former where it has the protocol. A multiplexer answers the attributes itself, and the protocol
// stays off inside it unless it answers the flags too.
constexpr char question[] = "\x1b"
                            "7\x1b[?u\x1b[c";
// Flag 1, disambiguate escape codes: enough to tell every key apart, and what a legacy program's
// keys look like otherwise. One entry of the terminal's stack of flags.
constexpr char push_flag[] = "\x1b[>1u";
constexpr char pop_entry[] = "\x1b[<u";

// How long after the question its answers may come: a terminal that answers nothing holds the end
// of the run no longer than this, and an answer split in time longer than this is beyond waiting.
// A terminal on a local machine answers within a millisecond, over ssh within a round trip; a
// second covers a slow link, as neovim's wait for its own fence does.
constexpr std::uint64_t answer_bound_ms = 1000;

enum ProtocolState : int { undecided, gave_way, asked, answered, on, off };

// Read by the signal handlers, which push and pop by it: whether the terminal has the protocol.
volatile std::sig_atomic_t state = undecided;
ClockReading asked_at{0, 1};
// How many entries the run pushed on the terminal's stack and has not popped: never more are
// popped, so that the entries of another program on the terminal, or of another run, stay.
volatile std::sig_atomic_t entries_pushed = 0;

// A write that the terminal could not take at once is tried again: a signal cut it short (EINTR),
// or the descriptor, whose open file the shell may have left not blocking, found the terminal's
// output held (EAGAIN, as by Ctrl+S). An entry's bytes are never left half written, as long as the
// terminal takes them at all.
constexpr int write_tries = 20;
constexpr int write_pause_ms = 10;

bool write_whole(const char* bytes, std::size_t count) {
  for (int tries = 0; count > 0; ++tries) {
    if (tries == write_tries) {
      return false;
    }
    const long written = write_terminal(keys_terminal(), bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<std::size_t>(written);
    } else if (written == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_until_terminal_takes_output(keys_terminal(), write_pause_ms);
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// The answers are awaited: asked, and the attributes' answer not yet come.
bool awaiting_answers() { return state == asked || state == answered; }

} // namespace

bool keyboard_question_undecided() { return state == undecided; }

void decide_keyboard_question(KeyboardQuestion decision) {
  if (state != undecided) {
    return;
  }
  switch (decision) {
  case KeyboardQuestion::give_way:
    state = gave_way;
    return;
  case KeyboardQuestion::ask_nothing:
    state = off;
    return;
  case KeyboardQuestion::ask:
    break;
  }
  state = write_whole(question, sizeof question - 1) ? asked : off;
  asked_at = read_clock();
}

int answer_wait_left_ms() {
  if (!awaiting_answers()) {
    return 0;
  }
  const std::uint64_t waited = milliseconds_since(asked_at);
  if (waited < answer_bound_ms) {
    return static_cast<int>(answer_bound_ms - waited);
  }
  // Past the bound, whatever came is what the terminal said.
  state = state == answered ? on : off;
  return 0;
}

bool take_terminal_answer(TerminalAnswer answer) {
  // An answer that comes unasked, or after the attributes, is another program's or another run's.
  if (answer_wait_left_ms() == 0) {
    return false;
  }
  if (answer == TerminalAnswer::keyboard_flags && state == asked) {
    state = answered;
    return true;
  }
  if (answer == TerminalAnswer::device_attributes) {
    state = state == answered ? on : off;
  }
  return false;
}

bool keyboard_protocol_on() { return entries_pushed > 0; }

// A write that fails changes nothing: the count says what the terminal holds of the run's.

void push_keyboard_flags() {
  if ((state == answered || state == on) && entries_pushed == 0 &&
      write_whole(push_flag, sizeof push_flag - 1)) {
    entries_pushed = entries_pushed + 1;
  }
}

bool pop_keyboard_flags() {
  while (entries_pushed > 0 && write_whole(pop_entry, sizeof pop_entry - 1)) {
    entries_pushed = entries_pushed - 1;
  }
  return entries_pushed == 0;
}
