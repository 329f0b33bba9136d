// Feeds the terminal decoder arbitrary bytes, the way the console layer does, and checks what must
// hold for any input: no crash or undefined behaviour, progress on every answer, never more keys
// than bytes, every byte taken or still queued, and the same keys however the bytes are split
// into reads.
#include "console/TerminalDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Key {
  std::uint16_t virtual_key;
  unsigned char character;
  std::uint32_t control_state;
  bool operator==(const Key&) const = default;
};

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// Decodes as the console layer does: each chunk arrives while the earlier bytes are still queued;
// after the last chunk nothing more comes.
std::vector<Key> decode_in_chunks(const std::uint8_t* data, std::size_t size,
                                  const std::vector<std::size_t>& cuts, unsigned char erase) {
  std::vector<unsigned char> queued;
  std::vector<Key> keys;
  std::size_t taken = 0;
  auto take = [&](bool more_may_follow) {
    while (!queued.empty()) {
      const DecodeResult result = decode_terminal_bytes(queued, more_may_follow, erase);
      if (result.status == DecodeStatus::incomplete) {
        check(more_may_follow);
        check(result.consumed == 0);
        check(queued.size() <= longest_undecided_input);
        return;
      }
      check(result.consumed > 0 && result.consumed <= queued.size());
      if (result.status == DecodeStatus::key) {
        check(result.record.is_key_event && result.record.key_down);
        keys.push_back({result.record.virtual_key, result.record.character, result.record.control_state});
      }
      queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(result.consumed));
      taken += result.consumed;
    }
  };
  std::size_t start = 0;
  for (const std::size_t cut : cuts) {
    queued.insert(queued.end(), data + start, data + cut);
    start = cut;
    take(true);
    check(taken + queued.size() == start); // nothing lost, nothing made up
  }
  queued.insert(queued.end(), data + start, data + size);
  take(true);
  take(false);
  check(queued.empty() && taken == size);
  check(keys.size() <= size);
  return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the terminal's erase key and where to split; the rest is what was typed.
  if (size == 0) {
    return 0;
  }
  const unsigned char erase = (data[0] & 1) != 0 ? 0x08 : 0x7F;
  unsigned seed = data[0];
  ++data;
  --size;

  const std::vector<Key> whole = decode_in_chunks(data, size, {}, erase);

  std::vector<std::size_t> every_byte;
  for (std::size_t cut = 1; cut < size; ++cut) {
    every_byte.push_back(cut);
  }
  check(decode_in_chunks(data, size, every_byte, erase) == whole);

  std::vector<std::size_t> random_cuts;
  for (std::size_t cut = 1; cut < size; ++cut) {
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16) % 4 == 0) {
      random_cuts.push_back(cut);
    }
  }
  check(decode_in_chunks(data, size, random_cuts, erase) == whole);
  return 0;
}
