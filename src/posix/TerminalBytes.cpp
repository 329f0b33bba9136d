// The bytes of the terminal, read one at a time and queued until the decoder takes them as keys.
#include "Terminal.h"

#include "RetryInterrupted.h"
#include "terminal/TerminalDecoder.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// Bytes read from the terminal but not yet taken as keys. Bytes are read one at a time, and more
// only while the decoder cannot yet tell the key, so the queue never holds more than the decoder may
// leave undecided plus the byte that decides it.
unsigned char queued[longest_undecided_input + 1];
std::size_t queued_count = 0;

} // namespace

// One byte at a time: whatever the program does not take stays in the terminal, for the shell after
// the exit. The terminal does not block, so a byte that is already there costs one read and no poll.
// End of file or an error (a hangup gives either) is a failure: the caller gives up instead of
// reading again.
ByteRead read_byte(int terminal, int timeout_ms) {
  for (;;) {
    const ssize_t count = retry_interrupted([&] { return read(terminal, queued + queued_count, 1); });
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

std::span<const unsigned char> queued_bytes() { return {queued, queued_count}; }

bool queue_is_full() { return queued_count == sizeof queued; }

void drop_queued(std::size_t count) {
  std::copy(queued + count, queued + queued_count, queued);
  queued_count -= count;
}
