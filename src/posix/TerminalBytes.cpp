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
// the exit. A key's first byte is waited for in read itself, as any reader of the terminal does; the
// rest of a sequence with a time limit, where a byte already there costs one read and no poll. End
// of file or an error (a hangup gives either) is a failure: the caller gives up instead of reading
// again.
ByteRead read_byte(int terminal, int timeout_ms) {
  const bool wait = timeout_ms < 0;
  for (;;) {
    const long count = read_terminal_byte(terminal, queued[queued_count], wait);
    if (count == 1) {
      arrivals[queued_count] = read_clock();
      ++queued_count;
      return ByteRead::got;
    }
    if (wait || count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      return ByteRead::failed;
    }
    const int ready = wait_for_terminal(terminal, timeout_ms);
    if (ready == 0) {
      return ByteRead::none_in_time;
    }
    if (ready < 0) {
      return ByteRead::failed;
    }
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
