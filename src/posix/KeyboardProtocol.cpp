// The keyboard protocol of kitty and the terminals that followed it (foot, WezTerm, ghostty, ...):
// asked for once, at the first wait, and where the terminal has it, its first flag pushed, so that
// every key comes whole, Esc and the keys with Ctrl that legacy bytes cannot tell among them. The
// flags follow raw mode (TerminalMode.cpp): popped wherever the mode goes back over the run's raw
// mode, pushed again wherever raw mode is set again.
#include "Terminal.h"

#include <csignal>
#include <cstdint>

namespace {

// The flags in force (CSI ? u), then the primary device attributes (CSI c), which every terminal of
// the VT100 family answers, after the former where it has the protocol. A multiplexer answers the
// attributes itself, and the protocol stays off inside it unless it answers the flags too.
constexpr char question[] = "\x1b[?u\x1b[c";
// Flag 1, disambiguate escape codes: enough to tell every key apart, and what a legacy program's
// keys look like otherwise. One entry of the terminal's stack of flags.
constexpr char push_flag[] = "\x1b[>1u";
constexpr char pop_entry[] = "\x1b[<u";

// How long after the question its answers may come: a terminal that answers nothing holds the end
// of the run no longer than this, and an answer split in time longer than this is beyond waiting.
// A terminal on a local machine answers within a millisecond, over ssh within a round trip.
constexpr std::uint64_t answer_bound_ms = 500;

bool awaiting_answers = false;
ClockReading asked_at{0, 1};

// Set once the flags' answer came before the attributes', and read by the signal handlers: the
// terminal has the protocol, and the run's raw mode takes the flag with it.
volatile std::sig_atomic_t protocol_found = 0;
// How many entries the run pushed on the terminal's stack and has not popped: never more are
// popped, so that the entries of another program on the terminal, or of another run, stay.
volatile std::sig_atomic_t entries_pushed = 0;

bool write_whole(const char* bytes, std::size_t count) {
  return write_terminal(keys_terminal(), bytes, count) == static_cast<long>(count);
}

std::uint64_t milliseconds_since(ClockReading then) {
  const ClockReading now = read_clock();
  return (now.ticks - then.ticks) * 1000 / now.ticks_per_second;
}

} // namespace

void ask_about_keyboard_protocol() {
  awaiting_answers = write_whole(question, sizeof question - 1);
  asked_at = read_clock();
}

int answer_time_left_ms() {
  if (!awaiting_answers) {
    return 0;
  }
  const std::uint64_t waited = milliseconds_since(asked_at);
  if (waited >= answer_bound_ms) {
    awaiting_answers = false;
    return 0;
  }
  return static_cast<int>(answer_bound_ms - waited);
}

void take_terminal_answer(TerminalAnswer answer) {
  // An answer that comes unasked, or after the attributes, is another program's or another run's.
  if (answer_time_left_ms() == 0) {
    return;
  }
  if (answer == TerminalAnswer::keyboard_flags) {
    protocol_found = 1;
    push_flag_over_raw_mode();
  } else if (answer == TerminalAnswer::device_attributes) {
    awaiting_answers = false;
  }
}

bool keyboard_protocol_on() { return entries_pushed > 0; }

// A write that fails changes nothing: the count says what the terminal holds of the run's.

void push_keyboard_flags() {
  if (protocol_found != 0 && entries_pushed == 0 && write_whole(push_flag, sizeof push_flag - 1)) {
    entries_pushed = entries_pushed + 1;
  }
}

void pop_keyboard_flags() {
  while (entries_pushed > 0 && write_whole(pop_entry, sizeof pop_entry - 1)) {
    entries_pushed = entries_pushed - 1;
  }
}
