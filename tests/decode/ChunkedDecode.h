// The console layer's way of using the decoder, without a terminal: bytes arrive in chunks while the
// earlier ones are still queued, a pause after a chunk is as long as a sequence may take, and after
// the last chunk nothing more comes. What the decoder leaves open it gets back with the next bytes,
// and a pause ends it. Shared by the unit tests and the fuzzer, which check the same promises.
#pragma once

#include "DecodeCases.h"
#include "terminal/TerminalDecoder.h"

#include <span>
#include <string>
#include <vector>

namespace decode_cases {

struct ChunkedDecode {
  std::vector<Key> keys;
  std::string broken_promise; // empty while the decoder kept every promise
};

// Decodes bytes fed in chunks that end at the given cuts (ascending, inside the bytes), with a
// pause after each chunk that ends at one of the pauses (ascending, inside the bytes, among the cuts
// or not).
inline ChunkedDecode decode_in_chunks(std::span<const unsigned char> bytes,
                                      const std::vector<std::size_t>& cuts, const TerminalKind& kind,
                                      const std::vector<std::size_t>& pauses = {}) {
  ChunkedDecode decoded;
  std::vector<unsigned char> queued;
  std::size_t fed = 0;
  std::size_t taken = 0;
  OpenInput open = OpenInput::none;
  auto take = [&](bool more_may_follow) {
    while (!queued.empty() && decoded.broken_promise.empty()) {
      const DecodeResult result = decode_terminal_bytes(queued, more_may_follow, kind, open);
      if (result.status == DecodeStatus::incomplete) {
        if (!more_may_follow) {
          decoded.broken_promise = "undecided with nothing more to come";
        } else if (result.consumed != 0) {
          decoded.broken_promise = "undecided, yet consumed bytes";
        } else if (queued.size() > longest_undecided_input) {
          decoded.broken_promise = "undecided past the limit";
        }
        return;
      }
      if (result.consumed == 0 || result.consumed > queued.size()) {
        decoded.broken_promise =
            "consumed " + std::to_string(result.consumed) + " of " + std::to_string(queued.size()) + " bytes";
        return;
      }
      if (result.open != OpenInput::none && result.status != DecodeStatus::skipped) {
        decoded.broken_promise = "a key that leaves a sequence or string open";
        return;
      }
      if (!more_may_follow && result.open != OpenInput::none && result.consumed == queued.size()) {
        decoded.broken_promise = "left open with nothing more to come";
        return;
      }
      open = result.open;
      if (result.status == DecodeStatus::key) {
        if (!result.record.is_key_event || !result.record.key_down) {
          decoded.broken_promise = "a key that is no key-down record";
          return;
        }
        decoded.keys.push_back(
            {result.record.virtual_key, result.record.character, result.record.control_state});
      }
      queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(result.consumed));
      taken += result.consumed;
    }
    if (!more_may_follow) {
      open = OpenInput::none;
    }
  };
  auto feed = [&](std::size_t end) {
    queued.insert(queued.end(), bytes.begin() + static_cast<std::ptrdiff_t>(fed),
                  bytes.begin() + static_cast<std::ptrdiff_t>(end));
    fed = end;
    take(true);
    if (decoded.broken_promise.empty() && taken + queued.size() != fed) {
      decoded.broken_promise = "bytes lost or made up";
    }
  };
  std::size_t next_pause = 0;
  const auto pause_until = [&](std::size_t end) {
    for (; next_pause < pauses.size() && pauses[next_pause] <= end; ++next_pause) {
      if (pauses[next_pause] > fed) {
        feed(pauses[next_pause]);
      }
      take(false);
    }
  };
  for (const std::size_t cut : cuts) {
    pause_until(cut);
    if (cut > fed) {
      feed(cut);
    }
  }
  pause_until(bytes.size());
  feed(bytes.size());
  take(false);
  if (decoded.broken_promise.empty() && (!queued.empty() || taken != bytes.size())) {
    decoded.broken_promise = "bytes left over when nothing more comes";
  }
  if (decoded.broken_promise.empty() && decoded.keys.size() > bytes.size()) {
    decoded.broken_promise = "more keys than bytes";
  }
  return decoded;
}

} // namespace decode_cases
