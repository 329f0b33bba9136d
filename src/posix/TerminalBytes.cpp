// The bytes of the terminal, read one at a time and queued until the decoder takes them as keys.
#include "Terminal.h"

#include "terminal/TerminalDecoder.h"

#include <algorithm>
#include <cerrno>

namespace {

// Bytes read from the terminal but not yet taken as keys. Bytes are read one at a time, and more
// only while the decoder cannot yet tell the key, so the queue never holds more than the decoder may
// leave undecided plus the byte that decides it.
unsigned char queued[longest_undecided_input + 1];
// When each queued byte was read: a key's moment is its first byte's.
ClockReading arrivals[longest_undecided_input + 1];
std::size_t queued_count = 0;

} // namespace

// One byte at a time: whatever the program does not take stays in the terminal, for the shell after
// the exit. A key's first byte: in the foreground the wait sleeps until the terminal is readable and
// only then reads, so that a change of foreground meanwhile is seen by the read, which then stops the
// program (SIGTTIN) or fails, and takes no key meant for the shell; in the background the read comes
// at once, and stops the program or fails (an orphaned group) before it takes a byte; on a terminal
// the session lost, no read comes at all. The rest of a sequence: a wait with a time limit, then the
// read. Another reader of the terminal may take the byte in between: the read then sleeps beside
// that reader until the next byte, as any reader does, and each gets its share. No descriptor is
// ever set not to block, since it may share its open file with the shell; one that the shell left so
// finds nothing (EAGAIN) and waits again.
ByteRead read_byte(int terminal, int timeout_ms) {
  for (;;) {
    // A signal ends a wait early: a stop and a continue may have moved the program to the
    // background, or back, and the wait begins again as it then must. A continue between the look
    // and the sleep leaves its notice, which ends the sleep as soon as it begins.
    int ready = 0;
    do {
      if (timeout_ms < 0 && !terminal_in_foreground()) {
        break;
      }
      ready = wait_for_terminal(terminal, continued_notices(), timeout_ms);
      if (ready == 0) {
        return ByteRead::none_in_time;
      }
    } while (ready < 0 && errno == EINTR);
    // The session may have lost the terminal during the wait: no job control refuses the read then,
    // and the key it would take is whoever's the terminal serves next.
    if (ready < 0 || terminal_standing() == TerminalStanding::lost) {
      return ByteRead::failed;
    }
    const long count = read_terminal_byte(terminal, queued[queued_count]);
    if (count == 1) {
      arrivals[queued_count] = read_clock();
      ++queued_count;
      return ByteRead::got;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    }
    // End of file or EIO is a hang-up where the program has the terminal; in an orphaned background
    // group, EIO is only job control's refusal.
    if ((count == 0 || errno == EIO) && terminal_in_foreground()) {
      return ByteRead::hung_up;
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
