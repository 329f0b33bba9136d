/*
 * Runs read_keystroke against a scripted console: a test queues records or switches failures on in
 * console_script, calls the reader, then compares the codes it returns and the console calls it
 * made. The reader carries two things from one call to the next, the second code of a two-code key
 * and the moment of the last wait, so the order of calls matters within a test. The fixture clears
 * the scripts before each test and the pending code after it.
 */
#include "console/KeystrokeReader.h"
#include "Scripted.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class KeystrokeReader : public ::testing::Test {
protected:
  void SetUp() override { reset_scripts(); }
  // A second code left pending would leak into the next test: a failing console empties it.
  void TearDown() override {
    // One call is enough, since no more than one code can be pending: the call either hands that
    // code out or stops at the failed save.
    console_script.save_fails = true;
    read_keystroke();
  }
};

struct RecordCase {
  const char* name;
  InputRecord record;
  std::vector<int> codes; // what successive calls return for it; empty when it ends no call
};

// A character other than 0 is returned as it is, whatever the modifiers, and as an unsigned byte:
// 0xFF gives 255, not the -1 of a failure. Without a character the key's table row decides, with
// Alt before Ctrl before Shift. Shift+F1 has the entry 0x154 and gives 0, then 0x54; Ctrl+A has
// 0x01 and gives that single code. An entry of no_code gives nothing, and the call goes on to the
// next record.
const RecordCase RecordCases[] = {
    {"a letter", key_down(letter_key('A'), 'a'), {'a'}},
    {"a byte above 127", key_down(0, 0xE8), {232}},
    {"the byte 255", key_down(0, 0xFF), {255}},
    {"Ctrl+C during a read", key_down(letter_key('C'), 3, left_ctrl_pressed), {3}},
    {"a character wins over Alt", key_down(letter_key('A'), 'a', left_alt_pressed), {'a'}},
    {"Up arrow", key_down(vk_up, 0), {0, 0x48}},
    {"Up arrow with NumLock and enhanced-key bits", key_down(vk_up, 0, 0x120), {0, 0x48}},
    {"F1 with Shift", key_down(function_key(1), 0, shift_pressed), {0, 0x54}},
    {"F10 with Ctrl", key_down(function_key(10), 0, left_ctrl_pressed), {0, 0x67}},
    {"F12 with Alt", key_down(function_key(12), 0, left_alt_pressed), {0, 0x8C}},
    {"A with no character", key_down(letter_key('A'), 0), {0}},
    {"A with Shift", key_down(letter_key('A'), 0, shift_pressed), {0x41}},
    {"A with Ctrl", key_down(letter_key('A'), 0, left_ctrl_pressed), {0x01}},
    {"A with Alt", key_down(letter_key('A'), 0, left_alt_pressed), {0, 0x1E}},
    {"Z with right Ctrl", key_down(letter_key('Z'), 0, right_ctrl_pressed), {0x1A}},
    {"right Alt wins over left Ctrl", key_down(vk_up, 0, right_alt_pressed | left_ctrl_pressed), {0, 0x98}},
    {"Ctrl wins over Shift", key_down(vk_up, 0, shift_pressed | left_ctrl_pressed), {0, 0x8D}},
    {"1 with Ctrl gives nothing", key_down(digit_key(1), 0, left_ctrl_pressed), {}},
    {"2 with Ctrl", key_down(digit_key(2), 0, left_ctrl_pressed), {0, 3}},
    {"6 with Ctrl", key_down(digit_key(6), 0, left_ctrl_pressed), {0x1E}},
    {"keypad 5 with Alt gives nothing", key_down(keypad_digit_key(5), 0, left_alt_pressed), {}},
    {"keypad 5 with Shift", key_down(keypad_digit_key(5), 0, shift_pressed), {0, 0x4C}},
    {"Space with Ctrl", key_down(vk_space, 0, left_ctrl_pressed), {0, 3}},
    {"Enter with Ctrl", key_down(vk_enter, 0, left_ctrl_pressed), {0x0A}},
    {"Esc with Alt", key_down(vk_escape, 0, left_alt_pressed), {0, 0x01}},
    {"grave accent with Shift", key_down(vk_grave, 0, shift_pressed), {0x7E}},
    {"Shift alone", key_down(vk_shift, 0, shift_pressed), {}},
    {"Caps Lock", key_down(vk_caps_lock, 0), {}},
    {"Pause", key_down(vk_pause, 0), {}},
    {"a key-up", key_up(letter_key('A'), 'a'), {}},
    {"another kind of event", other_event(), {}},
};

TEST_F(KeystrokeReader, GivesEachRecordItsCodes) {
  for (const RecordCase& c : RecordCases) {
    SCOPED_TRACE(c.name);
    // The counts and the raw flag checked below must start afresh for each case.
    reset_scripts();
    // A plain key behind the record shows that nothing more and nothing less was taken.
    console_script.records = {c.record, key_down(letter_key('Z'), 'z')};
    for (const int code : c.codes) {
      EXPECT_EQ(read_keystroke(), code);
    }
    // When the case has no codes the loop above makes no call, so this one must pass over the
    // record itself to reach the z.
    EXPECT_EQ(read_keystroke(), 'z');
    EXPECT_TRUE(console_script.records.empty());
    EXPECT_EQ(console_script.reads_outside_raw, 0);
    EXPECT_FALSE(console_script.raw) << "the mode was not given back";
  }
}

TEST_F(KeystrokeReader, HandsOutAPendingCodeWithoutTouchingTheConsole) {
  console_script.records = {key_down(vk_down, 0), key_down(letter_key('A'), 'a')};
  EXPECT_EQ(read_keystroke(), 0);
  // A copy of the counts, taken after the first code: the second may add nothing to them.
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
  console_script.records = {key_up(letter_key('A'), 'a'), other_event(), key_down(vk_shift, 0, shift_pressed),
                            key_up(vk_shift, 0),          other_event(), key_down(letter_key('B'), 'b')};
  EXPECT_EQ(read_keystroke(), 'b');
  // Five records that give no code and the B, all within the one call.
  EXPECT_EQ(console_script.reads, 6);
  EXPECT_EQ(console_script.sets, 1) << "one call, one change of mode";
}

// The counts default to 0, so a case names just the console calls that are still made before its
// failure ends the read.
struct FailureCase {
  const char* name;
  bool save_fails = false;
  bool set_fails = false;
  bool restore_fails = false;
  int sets = 0; // console calls made
  int reads = 0;
  int restores = 0;
  bool raw_after = false;
};

// The order is save, set, read, restore, and a failure skips what depends on it. A failed set has
// no restore, because raw mode never began; a failed read still has one, because it did. When the
// restore itself fails, the console stays raw.
const FailureCase FailureCases[] = {
    {.name = "saving the mode fails", .save_fails = true},
    {.name = "setting raw mode fails", .set_fails = true, .sets = 1},
    {.name = "reading fails", .sets = 1, .reads = 1, .restores = 1},
    {.name = "restoring the mode fails",
     .restore_fails = true,
     .sets = 1,
     .reads = 1,
     .restores = 1,
     .raw_after = true},
};

TEST_F(KeystrokeReader, ReturnsMinusOneWhenTheConsoleFails) {
  for (const FailureCase& c : FailureCases) {
    SCOPED_TRACE(c.name);
    reset_scripts();
    console_script.save_fails = c.save_fails;
    console_script.set_fails = c.set_fails;
    console_script.restore_fails = c.restore_fails;
    // The other cases leave the queue empty, and that is what makes the read fail in "reading
    // fails", which sets no flag. Here a key must be read successfully, so that the restore is the
    // one step that fails.
    if (c.restore_fails) {
      console_script.records = {key_down(letter_key('A'), 'a')};
    }
    EXPECT_EQ(read_keystroke(), -1);
    EXPECT_EQ(console_script.sets, c.sets);
    EXPECT_EQ(console_script.reads, c.reads);
    EXPECT_EQ(console_script.restores, c.restores);
    EXPECT_EQ(console_script.raw, c.raw_after);
  }
}

// The -1 takes the place of the first code, 0, but 0x48 is already pending by then. The second
// call returns it although restoring would still fail, because a pending code needs no console
// call.
TEST_F(KeystrokeReader, KeepsTheSecondCodeWhenRestoringTheModeFails) {
  console_script.records = {key_down(vk_up, 0)};
  console_script.restore_fails = true;
  EXPECT_EQ(read_keystroke(), -1);
  EXPECT_EQ(read_keystroke(), 0x48);
}

// Bytes of a key read before a wait failed stay queued for the next wait, with their first byte's
// moment: the interval would wrap to 49.7 days were the key's moment the earlier one.
TEST_F(KeystrokeReader, NeverGivesAKeyAMomentBeforeTheWaitBeforeIt) {
  // A call that fails still counts as a wait: it ends at the scripted clock's 500, which becomes
  // the earliest moment a later key may have.
  console_script.save_fails = true;
  platform_script.clock = {500, 1000};
  EXPECT_EQ(read_keystroke(), -1);
  console_script.save_fails = false;
  InputRecord early = key_down(letter_key('A'), 'a');
  early.arrived = {100, 1000};
  InputRecord late = key_down(letter_key('B'), 'b');
  late.arrived = {700, 1000};
  console_script.records = {early, late};
  EXPECT_EQ(read_keystroke(), 'a');
  // The key arrived at 100, before the failed wait ended, so its moment is raised to 500. Left at
  // 100, the interval would be 100 - 500, which wraps in 32 bits to 4294966896 ms.
  EXPECT_EQ(keystroke_moment().ticks, 500u);
  EXPECT_EQ(read_keystroke(), 'b');
  // 700 is already later than 500, so this key keeps its own moment.
  EXPECT_EQ(keystroke_moment().ticks, 700u);
}

// The calls are repeated to show that a failure leaves nothing behind that would make a later call
// wait or read: each one stops at the save.
TEST_F(KeystrokeReader, WithoutAConsoleEveryCallEndsAtOnce) {
  console_script.save_fails = true;
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(read_keystroke(), -1);
  }
  EXPECT_EQ(console_script.reads, 0);
}

} // namespace
