// Feeds the terminal decoder arbitrary bytes, the way the console layer does, and checks what must
// hold for any input: no crash or undefined behaviour, progress on every answer, never more keys
// than bytes, every byte taken or still queued, and the same keys however the bytes are split
// into reads.
#include "ChunkedDecode.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using decode_cases::ChunkedDecode;

std::vector<decode_cases::Key> checked_keys(std::span<const unsigned char> bytes,
                                            const std::vector<std::size_t>& cuts, const TerminalKind& kind) {
  const ChunkedDecode decoded = decode_cases::decode_in_chunks(bytes, cuts, kind);
  if (!decoded.broken_promise.empty()) {
    std::fprintf(stderr, "broken promise: %s\n", decoded.broken_promise.c_str());
    std::abort();
  }
  return decoded.keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the terminal's erase key, its family, its Enter, whether its keyboard
  // protocol is on, and where to split; the rest is what was typed.
  if (size == 0) {
    return 0;
  }
  const TerminalKind kind{(data[0] & 1) != 0 ? static_cast<unsigned char>(0x08)
                                             : static_cast<unsigned char>(0x7F),
                          (data[0] & 2) != 0 ? TerminalFamily::rxvt : TerminalFamily::xterm,
                          (data[0] & 4) == 0, (data[0] & 8) != 0};
  unsigned seed = data[0];
  const std::span<const unsigned char> bytes(data + 1, size - 1);

  const auto whole = checked_keys(bytes, {}, kind);

  std::vector<std::size_t> every_byte;
  std::vector<std::size_t> random_cuts;
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    every_byte.push_back(cut);
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16) % 4 == 0) {
      random_cuts.push_back(cut);
    }
  }
  if (checked_keys(bytes, every_byte, kind) != whole || checked_keys(bytes, random_cuts, kind) != whole) {
    std::fprintf(stderr, "other keys when split\n");
    std::abort();
  }
  return 0;
}
