// The POSIX layer's system side, scripted: the terminal's mode always changes, and its bytes come
// from terminal_script. A read that waits with nothing more to come fails, so no test can block.
#include "ScriptedTerminal.h"

#include "Clock.h"
#include "posix/Terminal.h"

#include <algorithm>
#include <cerrno>

TerminalScript terminal_script;

namespace {

// The bytes that arrive next; nullptr when nothing more comes.
TimedBytes* next_arrival() {
  auto& arrivals = terminal_script.arrivals;
  while (!arrivals.empty() && arrivals.front().bytes.empty()) {
    arrivals.pop_front();
  }
  return arrivals.empty() ? nullptr : &arrivals.front();
}

} // namespace

void install_signal_handlers() {}
int continue_notices_descriptor() { return -1; }
Foreground reach_foreground() { return Foreground::reached; }
// The terminal holds the run's raw mode, but while another run holds it, up to its moment.
TerminalHold look_at_terminal() {
  ++terminal_script.mode_looks;
  if (terminal_script.now_ms < terminal_script.another_run_until_ms) {
    (void)pop_keyboard_flags();
    return TerminalHold::anothers;
  }
  push_keyboard_flags();
  return TerminalHold::ours;
}
TerminalHold take_terminal() { return look_at_terminal(); }
int settle_left_ms() { return 0; }
bool first_mode_reads_lines() { return true; }
bool give_terminal_back() { return pop_keyboard_flags(); }
unsigned char saved_erase_character() { return 0x7F; }
bool saved_mode_reads_enter_as_line_feed() { return true; }
TerminalStanding terminal_standing() {
  ++terminal_script.looks;
  auto& standings = terminal_script.standings;
  if (standings.empty()) {
    return TerminalStanding::foreground;
  }
  const TerminalStanding standing = standings.front();
  standings.pop_front();
  return standing;
}
void end_by_hang_up() { ++terminal_script.hang_ups; }

ClockReading read_clock() { return {terminal_script.now_ms * 1000000, 1000000000}; }

// A read follows a wait that saw the terminal readable: the next bytes have come, or it hung up.
long read_terminal_byte(int, unsigned char& byte) {
  if (terminal_script.reads_find_nothing > 0) {
    --terminal_script.reads_find_nothing;
    errno = EAGAIN;
    return -1;
  }
  TimedBytes* next = next_arrival();
  if (next == nullptr) {
    errno = EIO;
    return terminal_script.reads_fail ? -1 : 0;
  }
  terminal_script.now_ms = std::max(terminal_script.now_ms, next->at_ms);
  byte = static_cast<unsigned char>(next->bytes.front());
  next->bytes.erase(0, 1);
  return 1;
}

void wait_until_terminal_takes_output(int, int timeout_ms) {
  terminal_script.now_ms += static_cast<std::uint64_t>(timeout_ms);
}

long write_terminal(int, const char* bytes, std::size_t count) {
  if (terminal_script.writes_fail > 0) {
    --terminal_script.writes_fail;
    errno = terminal_script.write_errno;
    return -1;
  }
  terminal_script.written.append(bytes, count);
  auto& arrivals = terminal_script.arrivals;
  for (TimedBytes answer : terminal_script.answers) {
    answer.at_ms += terminal_script.now_ms;
    const auto later = std::find_if(arrivals.begin(), arrivals.end(),
                                    [&](const TimedBytes& arrival) { return arrival.at_ms > answer.at_ms; });
    arrivals.insert(later, answer);
  }
  terminal_script.answers.clear();
  return static_cast<long>(count);
}

// With nothing more to come, waiting as long as it takes fails, so that no test can block.
// A sleep that reads nothing: the clock moves on by its time.
void sleep_unless_continued(int, int timeout_ms) {
  terminal_script.now_ms += static_cast<std::uint64_t>(timeout_ms);
  ++terminal_script.sleeps;
}

void pause_for(int duration_ms) { terminal_script.now_ms += static_cast<std::uint64_t>(duration_ms); }

TerminalWait wait_for_terminal(int, int, int timeout_ms) {
  ++terminal_script.waits;
  if (terminal_script.interruptions > 0) {
    --terminal_script.interruptions;
    return TerminalWait::interrupted;
  }
  const TimedBytes* next = next_arrival();
  // A wait with nothing queued is for a key's first byte, which looks again where the program stands
  // at each time limit: with nothing more to come, it fails, so that none can spin.
  if (next == nullptr && (timeout_ms < 0 || queued_bytes().empty())) {
    return terminal_script.hangs_up ? TerminalWait::readable : TerminalWait::failed;
  }
  const std::uint64_t limit =
      timeout_ms < 0 ? UINT64_MAX : terminal_script.now_ms + static_cast<std::uint64_t>(timeout_ms);
  if (next != nullptr && next->at_ms <= limit) {
    terminal_script.now_ms = std::max(terminal_script.now_ms, next->at_ms);
    return TerminalWait::readable;
  }
  if (next == nullptr && terminal_script.hangs_up) {
    return TerminalWait::readable;
  }
  terminal_script.now_ms = limit;
  return TerminalWait::timed_out;
}

// The bytes that have arrived by now and are not read yet.
std::size_t terminal_bytes_waiting(int) {
  std::size_t count = 0;
  for (const TimedBytes& arrival : terminal_script.arrivals) {
    if (arrival.at_ms <= terminal_script.now_ms) {
      count += arrival.bytes.size();
    }
  }
  return count;
}
