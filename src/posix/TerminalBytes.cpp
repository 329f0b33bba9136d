// The bytes of the terminal, read one at a time and queued until the decoder takes them as keys.
#include "Terminal.h"

#include "terminal/TerminalDecoder.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace {

// Bytes read from the terminal but not yet taken as keys. Bytes are read one at a time, and more
// only while the decoder cannot yet tell the key, so the queue never holds more than the decoder may
// leave undecided plus the byte that decides it.
unsigned char queued[longest_undecided_input + 1];
// When each queued byte was read: a key's moment is its first byte's.
ClockReading arrivals[longest_undecided_input + 1];
std::size_t queued_count = 0;

// How many bytes the terminal held, beyond those read since, when a key's wait last found it
// readable: each of them is read with no wait before it, since its read cannot sleep. A flood of
// bytes thus costs one read a byte. A continue forgets them: the shell may have thrown the terminal's input
// away while the job was stopped, and a read in the background must come only after a look.
std::size_t known_waiting = 0;
volatile std::sig_atomic_t continued_since_counted = 0;

// How a wait before a read ended.
enum class Readiness { read_now, none_in_time, give_up };

// How long a key's wait sleeps before it looks again where the program stands. The shell takes the
// terminal back with no signal to the program (a job whose shell ended, or whose parent left it in
// an orphaned group), and a sleep that waited for a byte alone would last until a byte that the
// shell does not read first: a second is soon enough to stop, or to end, and costs nothing.
constexpr int look_again_ms = 1000;
// Where another run holds the terminal (cronometro | cronometro), it gives the shell's mode back as
// it ends, in the middle of this run's wait: line editing holds the next keys then, and echoes them,
// until this run looks and sets its raw mode. Then it looks this often, and reads nothing between.
constexpr int beside_another_look_ms = 50;

// Whether a read must look at the mode just before it: while answers may come, and wherever another
// run may share the terminal, as only the run whose raw mode the terminal holds reads, and an answer
// or a key parted between two readers would be taken for other keys.
bool looks_before_each_read() { return terminal_may_be_shared() || answer_wait_left_ms() > 0; }

// Before a key's first byte. In the foreground the wait takes the terminal (the look-and-set) and
// sleeps until the terminal is readable, and only then reads, so that a change of foreground
// meanwhile is seen by the read, which then stops the program (SIGTTIN) or is refused, and takes no
// key meant for the shell. Where another run holds the terminal, or the run's own raw mode still
// settles, it sleeps without looking at the terminal's bytes, which are that run's, and looks again.
// In the background the read comes at once, and stops the program or is refused (an orphaned group)
// before it takes a byte. On a terminal the session lost, no read comes at all. A signal that cuts
// the sleep short, or a continue's notice, is no byte: the wait looks again and goes on as it then
// must, and so it does after each look_again_ms of sleep, where it also sets raw mode again over a
// mode that someone gave back meanwhile (a key already in the line editor's hands comes out with the
// set). A continue between the look and the sleep leaves its notice, which ends the sleep as soon as
// it begins.
Readiness wait_for_first_byte(int terminal) {
  for (;;) {
    switch (terminal_standing()) {
    case TerminalStanding::lost:
      return Readiness::give_up;
    case TerminalStanding::background:
      return Readiness::read_now;
    case TerminalStanding::foreground:
      break;
    }
    const TerminalHold hold = take_terminal();
    if (hold == TerminalHold::settling) {
      pause_for(settle_left_ms());
      continue;
    }
    if (hold == TerminalHold::anothers) {
      sleep_unless_continued(continue_notices_descriptor(), beside_another_look_ms);
      continue;
    }
    switch (wait_for_terminal(terminal, continue_notices_descriptor(), look_again_ms)) {
    case TerminalWait::readable:
      // The session may have lost the terminal during the sleep: no job control refuses the read
      // then, and the key it would take is whoever's the terminal serves next.
      return terminal_standing() == TerminalStanding::lost ? Readiness::give_up : Readiness::read_now;
    case TerminalWait::timed_out:
    case TerminalWait::interrupted:
      break;
    case TerminalWait::failed:
      return Readiness::give_up;
    }
  }
}

// The look just before a read: none where the terminal is another run's now. A key's byte goes
// back to the first-byte wait, which sleeps as long as it must, the run's own settle too; the rest
// of a sequence already begun is read on while
// the run's raw mode settles, as it was the run's when it began; and at the end only the run's own
// raw mode is read in.
std::optional<ByteRead> refused_by_the_look(ReadFor wait) {
  if (!looks_before_each_read()) {
    return std::nullopt;
  }
  const TerminalHold hold = wait == ReadFor::answers ? look_at_terminal() : take_terminal();
  switch (wait) {
  case ReadFor::key:
    return hold == TerminalHold::anothers || hold == TerminalHold::settling ? std::optional(ByteRead::failed)
                                                                            : std::nullopt;
  case ReadFor::rest:
    return hold == TerminalHold::anothers ? std::optional(ByteRead::none_in_time) : std::nullopt;
  case ReadFor::answers:
    return hold == TerminalHold::ours || hold == TerminalHold::settling ? std::nullopt
                                                                        : std::optional(ByteRead::failed);
  }
  return std::nullopt;
}

// What a wait with a time limit tells the read: none where a signal cut it short, and the wait
// begins again.
std::optional<Readiness> timed_wait_outcome(TerminalWait wait) {
  switch (wait) {
  case TerminalWait::readable:
    return Readiness::read_now;
  case TerminalWait::timed_out:
    return Readiness::none_in_time;
  case TerminalWait::interrupted:
    return std::nullopt;
  case TerminalWait::failed:
    break;
  }
  return Readiness::give_up;
}

// The rest of a sequence: a wait with a time limit, begun again where a signal cuts it short. Its
// first byte was read, so the program had the terminal a moment ago.
Readiness wait_for_more(int terminal, int timeout_ms) {
  for (;;) {
    if (const auto outcome =
            timed_wait_outcome(wait_for_terminal(terminal, continue_notices_descriptor(), timeout_ms))) {
      return *outcome;
    }
  }
}

// The answers still to come at the run's end: a wait with a time limit that looks where the
// program stands before it sleeps and again before the read, and ends where the program is no longer
// in the foreground. A read in the background would stop the program, or take the shell's keys. A
// signal that cuts it short takes nothing from the limit: the time is the clock's.
Readiness wait_for_answers(int terminal, int timeout_ms) {
  const ClockReading start = read_clock();
  for (;;) {
    if (!terminal_in_foreground()) {
      return Readiness::give_up;
    }
    const std::uint64_t waited = milliseconds_since(start);
    if (waited >= static_cast<std::uint64_t>(timeout_ms)) {
      return Readiness::none_in_time;
    }
    const int left_ms = timeout_ms - static_cast<int>(waited);
    if (const auto outcome =
            timed_wait_outcome(wait_for_terminal(terminal, continue_notices_descriptor(), left_ms))) {
      return *outcome == Readiness::read_now && !terminal_in_foreground() ? Readiness::give_up : *outcome;
    }
  }
}

Readiness wait_before_read(int terminal, ReadFor wait, int timeout_ms) {
  switch (wait) {
  case ReadFor::key:
    return wait_for_first_byte(terminal);
  case ReadFor::rest:
    return wait_for_more(terminal, timeout_ms);
  case ReadFor::answers:
    return wait_for_answers(terminal, timeout_ms);
  }
  return Readiness::give_up;
}

} // namespace

void forget_waiting_bytes() { continued_since_counted = 1; }

// One byte at a time: whatever the program does not take stays in the terminal, for the shell after
// the exit. Another reader of the terminal may take a byte between the wait and the read: the read
// then finds nothing (EAGAIN) on the program's own open file, which does not block, and waits
// again. A duplicate of a standard descriptor shares its open file with the shell, which may have
// left it blocking or not: nothing here changes that, and a blocking one sleeps beside the other
// reader until the next byte, as any reader does.
ByteRead read_byte(int terminal, ReadFor wait, int timeout_ms) {
  for (;;) {
    if (continued_since_counted != 0) {
      continued_since_counted = 0;
      known_waiting = 0;
    }
    if (known_waiting == 0) {
      const Readiness readiness = wait_before_read(terminal, wait, timeout_ms);
      if (readiness == Readiness::none_in_time) {
        return ByteRead::none_in_time;
      }
      if (readiness == Readiness::give_up) {
        return ByteRead::failed;
      }
      // Counted before a key's first byte only, so that a later byte of a sequence costs at most one
      // wait and one read; and before the read, which may stop the program: a continue forgets the
      // count.
      known_waiting = wait == ReadFor::key ? terminal_bytes_waiting(terminal) : 0;
    }
    // Another run may have set its raw mode during the sleep, however unlikely once this one's has
    // settled: the look comes just before the read.
    if (const auto refused = refused_by_the_look(wait)) {
      if (wait != ReadFor::key) {
        return *refused;
      }
      known_waiting = 0;
      continue;
    }
    const long count = read_terminal_byte(terminal, queued[queued_count]);
    if (count == 1) {
      arrivals[queued_count] = read_clock();
      ++queued_count;
      known_waiting = known_waiting > 0 ? known_waiting - 1 : 0;
      return ByteRead::got;
    }
    known_waiting = 0;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    }
    if (count == 0 || errno == EIO) {
      switch (terminal_standing()) {
      // End of file or EIO is a hang-up where the program has the terminal.
      case TerminalStanding::foreground:
        return ByteRead::hung_up;
      // In the background, EIO is job control's refusal for an orphaned group, which lasts: no shell
      // can bring the group back to the foreground.
      case TerminalStanding::background:
        return ByteRead::refused;
      case TerminalStanding::lost:
        return ByteRead::failed;
      }
    }
    return ByteRead::failed;
  }
}

std::span<const unsigned char> queued_bytes() { return {queued, queued_count}; }

ClockReading first_queued_arrival() { return arrivals[0]; }

bool queue_is_full() { return queued_count == sizeof queued; }

void drop_queued(std::size_t count) {
  std::copy(queued + count, queued + queued_count, queued);
  std::copy(arrivals + count, arrivals + queued_count, arrivals);
  queued_count -= count;
}
