#include "console/KeystrokeReader.h"
#include "Scripted.h"
#include "console/ExtendedKeyTable.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

constexpr std::uint32_t right_alt = right_alt_pressed;
constexpr std::uint32_t left_alt = left_alt_pressed;
constexpr std::uint32_t right_ctrl = right_ctrl_pressed;
constexpr std::uint32_t left_ctrl = left_ctrl_pressed;
constexpr std::uint32_t shift = shift_pressed;

class KeystrokeReader : public ::testing::Test {
protected:
  void SetUp() override { reset_scripts(); }
  // A second code left pending would leak into the next test: a failing console empties it.
  void TearDown() override {
    console_script.save_fails = true;
    read_keystroke();
  }
};

struct RecordCase {
  const char* name;
  InputRecord record;
  std::vector<int> codes; // what successive calls return for it; empty when it ends no call
};

const RecordCase RecordCases[] = {
    {"a letter", key_down(0x41, 'a'), {'a'}},
    {"a byte above 127", key_down(0, 0xE8), {232}},
    {"the byte 255", key_down(0, 0xFF), {255}},
    {"Ctrl+C during a read", key_down(0x43, 3, left_ctrl), {3}},
    {"a character wins over Alt", key_down(0x41, 'a', left_alt), {'a'}},
    {"Up arrow", key_down(0x26, 0), {0, 0x48}},
    {"Up arrow with NumLock and enhanced-key bits", key_down(0x26, 0, 0x120), {0, 0x48}},
    {"F1 with Shift", key_down(0x70, 0, shift), {0, 0x54}},
    {"F10 with Ctrl", key_down(0x79, 0, left_ctrl), {0, 0x67}},
    {"F12 with Alt", key_down(0x7B, 0, left_alt), {0, 0x8C}},
    {"A with no character", key_down(0x41, 0), {0}},
    {"A with Shift", key_down(0x41, 0, shift), {0x41}},
    {"A with Ctrl", key_down(0x41, 0, left_ctrl), {0x01}},
    {"A with Alt", key_down(0x41, 0, left_alt), {0, 0x1E}},
    {"Z with right Ctrl", key_down(0x5A, 0, right_ctrl), {0x1A}},
    {"right Alt wins over left Ctrl", key_down(0x26, 0, right_alt | left_ctrl), {0, 0x98}},
    {"Ctrl wins over Shift", key_down(0x26, 0, shift | left_ctrl), {0, 0x8D}},
    {"1 with Ctrl gives nothing", key_down(0x31, 0, left_ctrl), {}},
    {"2 with Ctrl", key_down(0x32, 0, left_ctrl), {0, 3}},
    {"6 with Ctrl", key_down(0x36, 0, left_ctrl), {0x1E}},
    {"keypad 5 with Alt gives nothing", key_down(0x65, 0, left_alt), {}},
    {"keypad 5 with Shift", key_down(0x65, 0, shift), {0, 0x4C}},
    {"Space with Ctrl", key_down(0x20, 0, left_ctrl), {0, 3}},
    {"Enter with Ctrl", key_down(0x0D, 0, left_ctrl), {0x0A}},
    {"Esc with Alt", key_down(0x1B, 0, left_alt), {0, 0x01}},
    {"grave accent with Shift", key_down(0xC0, 0, shift), {0x7E}},
    {"Shift alone", key_down(0x10, 0, shift), {}},
    {"Caps Lock", key_down(0x14, 0), {}},
    {"Pause", key_down(0x13, 0), {}},
    {"a key-up", key_up(0x41, 'a'), {}},
    {"another kind of event", other_event(), {}},
};

TEST_F(KeystrokeReader, GivesEachRecordItsCodes) {
  for (const RecordCase& c : RecordCases) {
    SCOPED_TRACE(c.name);
    reset_scripts();
    // A plain key behind the record shows that nothing more and nothing less was taken.
    console_script.records = {c.record, key_down(0x5A, 'z')};
    for (const int code : c.codes) {
      EXPECT_EQ(read_keystroke(), code);
    }
    EXPECT_EQ(read_keystroke(), 'z');
    EXPECT_TRUE(console_script.records.empty());
    EXPECT_EQ(console_script.reads_outside_raw, 0);
    EXPECT_FALSE(console_script.raw) << "the mode was not given back";
  }
}

TEST_F(KeystrokeReader, HandsOutAPendingCodeWithoutTouchingTheConsole) {
  console_script.records = {key_down(0x28, 0), key_down(0x41, 'a')};
  EXPECT_EQ(read_keystroke(), 0);
  const ConsoleScript before = console_script;
  EXPECT_EQ(read_keystroke(), 0x50);
  EXPECT_EQ(console_script.saves, before.saves);
  EXPECT_EQ(console_script.sets, before.sets);
  EXPECT_EQ(console_script.restores, before.restores);
  EXPECT_EQ(console_script.reads, before.reads);
  // The call after that reads again.
  EXPECT_EQ(read_keystroke(), 'a');
  EXPECT_EQ(console_script.reads, before.reads + 1);
}

TEST_F(KeystrokeReader, ConsumesRecordsThatAreNoKeyPress) {
  console_script.records = {key_up(0x41, 'a'), other_event(), key_down(0x10, 0, shift),
                            key_up(0x10, 0),   other_event(), key_down(0x42, 'b')};
  EXPECT_EQ(read_keystroke(), 'b');
  EXPECT_EQ(console_script.reads, 6);
  EXPECT_EQ(console_script.sets, 1) << "one call, one change of mode";
}

struct FailureCase {
  const char* name;
  bool save_fails, set_fails, restore_fails;
  int sets, reads, restores; // console calls made
  bool raw_after;
};

const FailureCase FailureCases[] = {
    {"saving the mode fails", true, false, false, 0, 0, 0, false},
    {"setting mode 0 fails", false, true, false, 1, 0, 0, false},
    {"reading fails", false, false, false, 1, 1, 1, false},
    {"restoring the mode fails", false, false, true, 1, 1, 1, true},
};

TEST_F(KeystrokeReader, ReturnsMinusOneWhenTheConsoleFails) {
  for (const FailureCase& c : FailureCases) {
    SCOPED_TRACE(c.name);
    reset_scripts();
    console_script.save_fails = c.save_fails;
    console_script.set_fails = c.set_fails;
    console_script.restore_fails = c.restore_fails;
    if (c.restore_fails) {
      console_script.records = {key_down(0x41, 'a')};
    }
    EXPECT_EQ(read_keystroke(), -1);
    EXPECT_EQ(console_script.sets, c.sets);
    EXPECT_EQ(console_script.reads, c.reads);
    EXPECT_EQ(console_script.restores, c.restores);
    EXPECT_EQ(console_script.raw, c.raw_after);
  }
}

TEST_F(KeystrokeReader, KeepsTheSecondCodeWhenRestoringTheModeFails) {
  console_script.records = {key_down(0x26, 0)};
  console_script.restore_fails = true;
  EXPECT_EQ(read_keystroke(), -1);
  EXPECT_EQ(read_keystroke(), 0x48);
}

TEST_F(KeystrokeReader, WithoutAConsoleEveryCallEndsAtOnce) {
  console_script.save_fails = true;
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(read_keystroke(), -1);
  }
  EXPECT_EQ(console_script.reads, 0);
}

TEST(ExtendedKeyTableShape, HasEightyNineKeysOnceEachAndAnEndRow) {
  std::set<int> keys;
  for (int row = 0; row < extended_key_rows; ++row) {
    EXPECT_NE(ExtendedKeyTable[row][key_virtual_key], -1);
    EXPECT_TRUE(keys.insert(ExtendedKeyTable[row][key_virtual_key]).second)
        << "virtual key " << ExtendedKeyTable[row][key_virtual_key] << " twice";
    for (int column = key_plain; column < key_columns; ++column) {
      EXPECT_GE(ExtendedKeyTable[row][column], -1);
      EXPECT_LE(ExtendedKeyTable[row][column], 0x1FF);
    }
  }
  for (int column = 0; column < key_columns; ++column) {
    EXPECT_EQ(ExtendedKeyTable[extended_key_rows][column], -1);
  }
}

TEST(ExtendedKeyTableShape, FollowsTheRulesOfTheLetterAndFunctionKeys) {
  const int alt_letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                               0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (int letter = 0; letter < 26; ++letter) {
    const std::int16_t* row = find_extended_key(0x41 + letter);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[key_shift], 0x41 + letter);
    EXPECT_EQ(row[key_ctrl], 1 + letter);
    EXPECT_EQ(row[key_alt], 0x100 | alt_letters[letter]);
  }
  for (int f = 0; f < 10; ++f) {
    const std::int16_t* row = find_extended_key(0x70 + f);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[key_plain], 0x13B + f);
    EXPECT_EQ(row[key_shift], 0x154 + f);
    EXPECT_EQ(row[key_ctrl], 0x15E + f);
    EXPECT_EQ(row[key_alt], 0x168 + f);
  }
  for (const int absent : {0x10, 0x11, 0x12, 0x13, 0x14, 0x90, 0x91, 0x0C, 0x6C, 0x7C}) {
    EXPECT_EQ(find_extended_key(absent), nullptr) << absent;
  }
}

} // namespace
