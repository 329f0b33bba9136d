#include "console/TerminalDecoder.h"
#include "DecodeCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace decode_cases;

// Decodes the bytes as the console layer does: each chunk arrives while the bytes before it are
// still queued, and after the last one nothing more comes.
std::vector<Key> decode_in_chunks(const std::vector<std::string>& chunks, unsigned char erase) {
  std::vector<unsigned char> queued;
  std::vector<Key> keys;
  auto take = [&](bool more_may_follow) {
    while (!queued.empty()) {
      const DecodeResult result = decode_terminal_bytes(queued, more_may_follow, erase);
      if (result.status == DecodeStatus::incomplete) {
        EXPECT_TRUE(more_may_follow) << "undecided with nothing more to come";
        EXPECT_LE(queued.size(), longest_undecided_input);
        EXPECT_EQ(result.consumed, 0u);
        return;
      }
      EXPECT_GT(result.consumed, 0u);
      EXPECT_LE(result.consumed, queued.size());
      if (result.consumed == 0 || result.consumed > queued.size()) {
        return;
      }
      if (result.status == DecodeStatus::key) {
        EXPECT_TRUE(result.record.is_key_event);
        EXPECT_TRUE(result.record.key_down);
        keys.push_back({result.record.virtual_key, result.record.character, result.record.control_state});
      }
      queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(result.consumed));
    }
  };
  for (const std::string& chunk : chunks) {
    queued.insert(queued.end(), chunk.begin(), chunk.end());
    take(true);
  }
  take(false);
  return keys;
}

std::string printable(const std::string& bytes) {
  std::string shown;
  for (const unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    }
  }
  return shown;
}

TEST(TerminalDecoder, TurnsBytesIntoKeyRecords) {
  for (const DecodeCase& c : DecodeCases) {
    EXPECT_EQ(decode_in_chunks({c.bytes}, c.erase), c.keys) << printable(c.bytes);
  }
}

TEST(TerminalDecoder, GivesTheSameKeysWhereverTheBytesAreSplit) {
  for (const DecodeCase& c : DecodeCases) {
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      EXPECT_EQ(decode_in_chunks({c.bytes.substr(0, cut), c.bytes.substr(cut)}, c.erase), c.keys)
          << printable(c.bytes) << " cut after " << cut << " bytes";
    }
    std::vector<std::string> single_bytes;
    for (const char byte : c.bytes) {
      single_bytes.emplace_back(1, byte);
    }
    EXPECT_EQ(decode_in_chunks(single_bytes, c.erase), c.keys) << printable(c.bytes) << " byte by byte";
  }
}

TEST(TerminalDecoder, DecidesAPauseAfterAPrefixAsItStands) {
  // ESC, then nothing in time, then a letter: Esc and the letter, not Alt with it.
  std::vector<unsigned char> bytes = {0x1B};
  const DecodeResult waiting = decode_terminal_bytes(bytes, true, 0x7F);
  EXPECT_EQ(waiting.status, DecodeStatus::incomplete);
  const DecodeResult esc = decode_terminal_bytes(bytes, false, 0x7F);
  EXPECT_EQ(esc.status, DecodeStatus::key);
  EXPECT_EQ(esc.consumed, 1u);
  EXPECT_EQ(esc.record.character, 0x1B);
  EXPECT_EQ(decode_in_chunks({"a"}, 0x7F), (std::vector<Key>{{0x41, 'a', 0}}));
}

TEST(TerminalDecoder, NeverHoldsMoreThanItsLimitUndecided) {
  for (const std::string& start : {std::string("\x1b["), std::string("\x1b]"), std::string("\x1b\x1b["),
                                   std::string("\x1b\x1b]"), std::string("\x1bO")}) {
    const std::string bytes = start + std::string(2 * longest_undecided_input, '1');
    // Every length, since the limit is what matters: a buffer one byte longer must be decided.
    for (std::size_t length = 1; length <= bytes.size(); ++length) {
      const std::vector<unsigned char> queued(bytes.begin(),
                                              bytes.begin() + static_cast<std::ptrdiff_t>(length));
      const DecodeResult result = decode_terminal_bytes(queued, true, 0x7F);
      if (result.status == DecodeStatus::incomplete) {
        ASSERT_LE(length, longest_undecided_input) << printable(start);
      } else {
        ASSERT_LE(result.consumed, longest_undecided_input) << printable(start);
      }
    }
  }
}

} // namespace
