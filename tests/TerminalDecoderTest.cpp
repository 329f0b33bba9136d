#include "terminal/TerminalDecoder.h"
#include "ChunkedDecode.h"
#include "DecodeCases.h"
#include "ReportBytes.h"
#include "Scripted.h"
#include "console/KeystrokeReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace decode_cases;

// What a user gets of the decoded keys: the codes that the keystroke reader delivers for them, and
// the keys among them that the key table decides.
struct Outcome {
  std::vector<int> codes;
  std::vector<TableKey> keys;
};

// The bytes fed in chunks, with every promise of the decoder checked on the way, and the records
// read by the keystroke reader from the scripted console.
Outcome outcome_in_chunks(const std::string& bytes, const std::vector<std::size_t>& cuts,
                          const TerminalKind& kind, const std::vector<std::size_t>& pauses = {}) {
  const ChunkedDecode decoded = decode_in_chunks(bytes_of(bytes), cuts, kind, pauses);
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

// The codes of bytes fed whole, cut once at every byte boundary, and byte by byte; with a pause, as
// long as a sequence may take, at each of the pauses.
void expect_codes_however_split(const std::string& bytes, const std::vector<int>& codes,
                                const std::vector<std::size_t>& pauses, const TerminalKind& kind = {}) {
  EXPECT_EQ(outcome_in_chunks(bytes, {}, kind, pauses).codes, codes) << printable(bytes);
  std::vector<std::size_t> every_byte;
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    ASSERT_EQ(outcome_in_chunks(bytes, {cut}, kind, pauses).codes, codes)
        << printable(bytes) << " cut after " << cut << " bytes";
    every_byte.push_back(cut);
  }
  EXPECT_EQ(outcome_in_chunks(bytes, every_byte, kind, pauses).codes, codes)
      << printable(bytes) << " byte by byte";
}

// What terminals answered to the questions a program asks them, captured in the terminals of the
// real-terminal suite (tests/terminals/real-terminals.sh, REAL_TERMINAL_ANSWERS): not one is a key,
// whatever its length, and a letter right after it still is one.
struct CapturedAnswer {
  const char* terminal;
  const char* question;
  std::string bytes;
};

const CapturedAnswer CapturedAnswers[] = {
#include "CapturedAnswers.inc"
};

TEST(TerminalDecoder, TakesNoAnswerOfARealTerminalForKeys) {
  std::vector<CapturedAnswer> answers(std::begin(CapturedAnswers), std::end(CapturedAnswers));
  answers.push_back({"a clipboard", "OSC 52, ended by ST", clipboard_answer("\x1b\\")});
  answers.push_back({"a clipboard", "OSC 52, ended by BEL", clipboard_answer("\x07")});
  for (const CapturedAnswer& answer : answers) {
    SCOPED_TRACE(std::string(answer.terminal) + ", " + answer.question);
    for (const TerminalKind kind : {TerminalKind{}, TerminalKind{.keyboard_protocol = true}}) {
      expect_codes_however_split(answer.bytes + "a", {'a'}, {}, kind);
      // An Esc just before the answer is Esc, not Alt with it.
      expect_codes_however_split("\x1b" + answer.bytes + "a", {0x1B, 'a'}, {}, kind);
    }
  }
}

// Mouse reports in the four encodings that terminals send, none of them a key: the normal one (CSI M
// and three bytes, each 32 more than its value), the UTF-8 one (1005: the values as characters), SGR's
// (1006) and urxvt's (1015). Press, release, motion with the button held and the wheel, at the first
// column, past the 95 that a byte holds in the normal encoding, and at 224, past what a byte holds at
// all: a terminal that reports there in the normal encoding sends a byte that no value fits.

TEST(TerminalDecoder, TakesNoMouseReportForAKey) {
  struct Event {
    const char* name;
    int button;    // the legacy encodings' button code
    bool released; // SGR tells a release by its final byte, and the button it was
  };
  const Event Events[] = {
      {"a press", 0, false},
      {"a release", 3, false},
      {"motion", 32, false},
      {"the wheel up", 64, false},
      {"the wheel down", 65, false},
      {"an SGR release", 0, true},
      {"a press with Ctrl", 16, false},
  };
  const int Columns[] = {1, 96, 224};
  const int Rows[] = {1, 40, 120};
  for (const Event& event : Events)
    for (const int column : Columns)
      for (const int row : Rows) {
        SCOPED_TRACE(std::string(event.name) + " at column " + std::to_string(column) + ", row " +
                     std::to_string(row));
        std::vector<std::string> reports = {"\x1b[<" + std::to_string(event.button) + ";" +
                                            std::to_string(column) + ";" + std::to_string(row) +
                                            (event.released ? "m" : "M")};
        if (!event.released) {
          reports.push_back("\x1b[M" + normal_mouse_value(event.button) + normal_mouse_value(column) +
                            normal_mouse_value(row));
          reports.push_back("\x1b[M" + utf8_mouse_value(event.button) + utf8_mouse_value(column) +
                            utf8_mouse_value(row));
          reports.push_back("\x1b[" + std::to_string(event.button + 32) + ";" + std::to_string(column) + ";" +
                            std::to_string(row) + "M");
        }
        for (const std::string& report : reports) {
          // The keys come later than the report, as a person types them; two reports may come at once.
          expect_codes_however_split(report + "a", {'a'}, {report.size()});
          expect_codes_however_split(report + report + "a", {'a'}, {2 * report.size()});
        }
      }
  // Focus reports, and st's Ctrl+Delete, CSI M with nothing after it in time: two waits, as ever.
  expect_codes_however_split("\x1b[I\x1b[Oa", {'a'}, {});
  expect_codes_however_split("\x1b[Ma", {0, 0x93, 'a'}, {3});
  expect_codes_however_split("\x1b[M\x1b[A", {0, 0x93, 0, 0x48}, {});
}

// Alt with P, ], _, ^ and X: in a legacy terminal ESC and the character, which begin a control
// string when more follows at once; alone in time, each is one key. With the protocol a terminal
// sends them in the CSI u form, and the legacy bytes are still read as before.
TEST(TerminalDecoder, TakesAltWithAStringsIntroducerForOneKey) {
  const struct {
    std::string legacy;
    std::string protocol;
    int code;
  } Cases[] = {
      {"\x1bP", "\x1b[112;4u", 'P'}, {"\x1b]", "\x1b[93;3u", ']'},  {"\x1b_", "\x1b[45;4u", '_'},
      {"\x1b^", "\x1b[54;4u", '^'},  {"\x1bX", "\x1b[120;4u", 'X'},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(printable(c.legacy));
    for (const TerminalKind kind : {TerminalKind{}, TerminalKind{.keyboard_protocol = true}}) {
      expect_codes_however_split(c.legacy + "a", {c.code, 'a'}, {c.legacy.size()}, kind);
      expect_codes_however_split(c.legacy + "\x1b[A", {c.code, 0, 0x48}, {}, kind);
    }
    EXPECT_EQ(outcome_in_chunks(c.protocol, {}, {.keyboard_protocol = true}).codes.size(), 1u);
  }
}

// A string whose end never comes, or a sequence that runs past any key's length, is skipped as far
// as its bytes come; once no byte has come in time, the keys typed after it are keys again, and
// another sequence's ESC ends a string at once.
TEST(TerminalDecoder, EndsAStringWhoseEndNeverComesAndKeepsTheKeysAfterIt) {
  const struct {
    std::string unended;
    std::vector<int> codes_after; // of "ab" after a pause
  } Cases[] = {
      {"\x1bP1$r0;1m", {'a', 'b'}},
      {"\x1b]52;c;" + std::string(1000, 'Q'), {'a', 'b'}},
      {"\x1b_Gi=31;OK", {'a', 'b'}},
      {"\x1b^privacy", {'a', 'b'}},
      {"\x1bXstart of string", {'a', 'b'}},
      {"\x1bP>|XTerm(379)\x1b", {'a', 'b'}},
      {"\x1b[" + std::string(300, '1'), {'a', 'b'}},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(printable(c.unended.substr(0, 12)));
    expect_codes_however_split(c.unended + "ab", c.codes_after, {c.unended.size()});
    // Another sequence's ESC breaks the string off: the key it begins is a key.
    if (c.unended.back() != '\x1b') {
      expect_codes_however_split(c.unended + "\x1b[Ab", {0, 0x48, 'b'}, {});
    }
  }
  // A sequence past the length limit is skipped up to its final byte, and no more.
  expect_codes_however_split("\x1b[" + std::string(300, '1') + "~ab", {'a', 'b'}, {});
}

TEST(TerminalDecoder, NeverHoldsMoreThanItsLimitUndecided) {
  for (const std::string& start :
       {std::string("\x1b["), std::string("\x1b]"), std::string("\x1b\x1b["), std::string("\x1b\x1b]"),
        std::string("\x1bO"), std::string("\x1bP"), std::string("\x1b\x1bP")}) {
    const std::string bytes = start + std::string(2 * longest_undecided_input, '1');
    // Every length, since the limit is what matters: a buffer one byte longer must be decided.
    for (std::size_t length = 1; length <= bytes.size(); ++length) {
      const std::vector<unsigned char> queued(bytes.begin(),
                                              bytes.begin() + static_cast<std::ptrdiff_t>(length));
      const DecodeResult result = decode_terminal_bytes(queued, true, {});
      if (result.status == DecodeStatus::incomplete) {
        ASSERT_LE(length, longest_undecided_input) << printable(start);
      }
    }
  }
}

} // namespace
