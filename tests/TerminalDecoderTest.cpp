#include "terminal/TerminalDecoder.h"
#include "ChunkedDecode.h"
#include "DecodeCases.h"
#include "Scripted.h"
#include "console/KeystrokeReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace decode_cases;

std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// What a user gets of the decoded keys: the codes that the keystroke reader delivers for them, and
// the keys among them that the key table decides.
struct Outcome {
  std::vector<int> codes;
  std::vector<TableKey> keys;
};

// The bytes fed in chunks, with every promise of the decoder checked on the way, and the records
// read by the keystroke reader from the scripted console.
Outcome outcome_in_chunks(const std::string& bytes, const std::vector<std::size_t>& cuts,
                          const TerminalKind& kind) {
  const ChunkedDecode decoded = decode_in_chunks(bytes_of(bytes), cuts, kind);
  EXPECT_EQ(decoded.broken_promise, "") << printable(bytes);
  Outcome outcome;
  reset_scripts();
  for (const Key& key : decoded.keys) {
    console_script.records.push_back(key_down(key.virtual_key, key.character, key.control_state));
    if (key.character == 0) {
      outcome.keys.push_back({key.virtual_key, key.control_state});
    }
  }
  // Reading past the last record fails, which ends the codes.
  for (int code = read_keystroke(); code != console_unusable; code = read_keystroke()) {
    outcome.codes.push_back(code);
  }
  return outcome;
}

void expect_outcome(const DecodeCase& c, const std::vector<std::size_t>& cuts, const std::string& how) {
  const Outcome outcome = outcome_in_chunks(c.bytes, cuts, c.kind);
  EXPECT_EQ(outcome.codes, c.codes) << printable(c.bytes) << how;
  EXPECT_EQ(outcome.keys, c.keys) << printable(c.bytes) << how;
}

TEST(TerminalDecoder, GivesEachCaseItsCodes) {
  for (const DecodeCase& c : DecodeCases) {
    expect_outcome(c, {}, "");
  }
}

TEST(TerminalDecoder, GivesTheSameCodesWhereverTheBytesAreSplit) {
  for (const DecodeCase& c : DecodeCases) {
    std::vector<std::size_t> every_byte;
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      expect_outcome(c, {cut}, " cut after " + std::to_string(cut) + " bytes");
      every_byte.push_back(cut);
    }
    expect_outcome(c, every_byte, " byte by byte");
  }
}

TEST(TerminalDecoder, DecidesAPauseAfterAPrefixAsItStands) {
  // ESC, then nothing in time, then a letter: Esc and the letter, not Alt with it.
  std::vector<unsigned char> bytes = {0x1B};
  const DecodeResult waiting = decode_terminal_bytes(bytes, true, {});
  EXPECT_EQ(waiting.status, DecodeStatus::incomplete);
  const DecodeResult esc = decode_terminal_bytes(bytes, false, {});
  EXPECT_EQ(esc.status, DecodeStatus::key);
  EXPECT_EQ(esc.consumed, 1u);
  EXPECT_EQ(esc.record.character, 0x1B);
  EXPECT_EQ(outcome_in_chunks("a", {}, {}).codes, std::vector<int>{'a'});
}

// Each answer the program asks the terminal for, told from the reports and keys of the same form.
TEST(TerminalDecoder, TellsTheTerminalsAnswers) {
  const struct {
    std::string bytes;
    TerminalAnswer answer;
  } cases[] = {
      {"\x1b[?0u", TerminalAnswer::keyboard_flags},
      {"\x1b[?31u", TerminalAnswer::keyboard_flags},
      {"\x1b[?62;c", TerminalAnswer::device_attributes},
      {"\x1b[?6c", TerminalAnswer::device_attributes},
      {"\x1b[?1;2c", TerminalAnswer::device_attributes},
      {"\x1b[?u", TerminalAnswer::none},
      {"\x1b[?1;2u", TerminalAnswer::none},
      {"\x1b[>1;4000;13c", TerminalAnswer::none},
      {"\x1b[0u", TerminalAnswer::none},
      {"\x1b[99;5u", TerminalAnswer::none},
      {"\x1b[?1;2$y", TerminalAnswer::none},
      {"\x1b]0;c\x07", TerminalAnswer::none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminal_answer(bytes_of(c.bytes)), c.answer) << printable(c.bytes);
  }
}

TEST(TerminalDecoder, NeverHoldsMoreThanItsLimitUndecided) {
  for (const std::string& start : {std::string("\x1b["), std::string("\x1b]"), std::string("\x1b\x1b["),
                                   std::string("\x1b\x1b]"), std::string("\x1bO")}) {
    const std::string bytes = start + std::string(2 * longest_undecided_input, '1');
    // Every length, since the limit is what matters: a buffer one byte longer must be decided.
    for (std::size_t length = 1; length <= bytes.size(); ++length) {
      const std::vector<unsigned char> queued(bytes.begin(),
                                              bytes.begin() + static_cast<std::ptrdiff_t>(length));
      const DecodeResult result = decode_terminal_bytes(queued, true, {});
      if (result.status == DecodeStatus::incomplete) {
        ASSERT_LE(length, longest_undecided_input) << printable(start);
      } else {
        ASSERT_LE(result.consumed, longest_undecided_input) << printable(start);
      }
    }
  }
}

} // namespace
