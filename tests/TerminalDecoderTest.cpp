#include "console/TerminalDecoder.h"
#include "ChunkedDecode.h"
#include "DecodeCases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace decode_cases;

std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// The keys, with every promise of the decoder checked on the way.
std::vector<Key> keys_in_chunks(const std::string& bytes, const std::vector<std::size_t>& cuts,
                                unsigned char erase) {
  const ChunkedDecode decoded = decode_in_chunks(bytes_of(bytes), cuts, erase);
  EXPECT_EQ(decoded.broken_promise, "") << printable(bytes);
  return decoded.keys;
}

TEST(TerminalDecoder, TurnsBytesIntoKeyRecords) {
  for (const DecodeCase& c : DecodeCases) {
    EXPECT_EQ(keys_in_chunks(c.bytes, {}, c.erase), c.keys) << printable(c.bytes);
  }
}

TEST(TerminalDecoder, GivesTheSameKeysWhereverTheBytesAreSplit) {
  for (const DecodeCase& c : DecodeCases) {
    std::vector<std::size_t> every_byte;
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      EXPECT_EQ(keys_in_chunks(c.bytes, {cut}, c.erase), c.keys)
          << printable(c.bytes) << " cut after " << cut << " bytes";
      every_byte.push_back(cut);
    }
    EXPECT_EQ(keys_in_chunks(c.bytes, every_byte, c.erase), c.keys) << printable(c.bytes) << " byte by byte";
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
  EXPECT_EQ(keys_in_chunks("a", {}, 0x7F), (std::vector<Key>{typed('a')}));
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
