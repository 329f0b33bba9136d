/*
 * Checks the table that gives a key its codes for the plain, Shift, Ctrl and Alt states, and the
 * lookup from a character back to its key. One test walks the rows to the end row, the next goes
 * through find_extended_key, whose answer for a key without a row is an end row too, and the last
 * covers main_block_key.
 */
#include "console/ExtendedKeyTable.h"
#include "console/VirtualKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

// The four codes count as well as the key: a caller that uses the row of an unknown key must find
// no code in it.
bool is_end_row(const ExtendedKey& row) {
  return row.virtual_key == end_row_key && row.plain == no_code && row.shift == no_code &&
         row.ctrl == no_code && row.alt == no_code;
}

TEST(ExtendedKeyTableShape, HasEightyNineKeysOnceEachAndAnEndRow) {
  std::set<int> keys;
  int rows = 0;
  for (; ExtendedKeyTable[rows].virtual_key != end_row_key; ++rows) {
    const ExtendedKey& row = ExtendedKeyTable[rows];
    EXPECT_TRUE(keys.insert(row.virtual_key).second) << "virtual key " << row.virtual_key << " twice";
    // A value from 0x100 up stands for two codes, 0 and then the low byte, so 0x1FF is the
    // highest.
    for (const int entry : {row.plain, row.shift, row.ctrl, row.alt}) {
      EXPECT_GE(entry, no_code);
      EXPECT_LE(entry, 0x1FF);
    }
  }
  EXPECT_EQ(rows, 89);
  EXPECT_TRUE(is_end_row(ExtendedKeyTable[rows]));
}

TEST(ExtendedKeyTableShape, FollowsTheRulesOfTheLetterAndFunctionKeys) {
  const int alt_letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                               0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (int letter = 0; letter < 26; ++letter) {
    const ExtendedKey& row = find_extended_key(letter_key(static_cast<char>('A' + letter)));
    ASSERT_FALSE(is_end_row(row));
    EXPECT_EQ(row.plain, 0);
    EXPECT_EQ(row.shift, 'A' + letter);
    EXPECT_EQ(row.ctrl, 1 + letter);
    // For A this is 0x100 | 0x1E = 0x11E, which the reader hands out as 0, then 0x1E.
    EXPECT_EQ(row.alt, 0x100 | alt_letters[letter]);
  }
  for (int f = 0; f < 10; ++f) {
    const ExtendedKey& row = find_extended_key(function_key(1 + f));
    ASSERT_FALSE(is_end_row(row));
    // The runs touch: F10 with Shift is 0x154 + 9 = 0x15D, and F1 with Ctrl is 0x15E. F11 and F12
    // lie outside them, so the loop ends at ten.
    EXPECT_EQ(row.plain, 0x13B + f);
    EXPECT_EQ(row.shift, 0x154 + f);
    EXPECT_EQ(row.ctrl, 0x15E + f);
    EXPECT_EQ(row.alt, 0x168 + f);
  }
  for (const std::uint16_t absent : {vk_shift, vk_control, vk_alt, vk_pause, vk_caps_lock, vk_num_lock,
                                     vk_scroll_lock, vk_clear, vk_keypad_separator, function_key(13)}) {
    EXPECT_TRUE(is_end_row(find_extended_key(absent))) << absent;
  }
}

// The characters that the decoder maps back to their key: the digit and punctuation rows', never
// the keypad's.
TEST(ExtendedKeyTableShape, NamesTheMainBlockKeyOfACharacter) {
  const std::pair<char, std::uint16_t> Cases[] = {
      {'/', vk_slash},
      {'?', vk_slash},
      {'-', vk_minus},
      {'_', vk_minus},
      {'.', vk_full_stop},
      {'+', vk_equals},
      {'`', vk_grave},
      {'~', vk_grave},
      {'"', vk_apostrophe},
      {'[', vk_left_bracket},
      {'1', digit_key(1)},
      {'!', digit_key(1)},
      {')', digit_key(0)},
      {'@', digit_key(2)},
      {'*', digit_key(8)},
      {'a', 0},
      {' ', 0},
  };
  // Both characters of a key lead to the same key; 0 means the lookup knows none, as for a letter
  // or a space.
  for (const auto& [character, key] : Cases) {
    EXPECT_EQ(main_block_key(character), key) << character;
  }
}

} // namespace
