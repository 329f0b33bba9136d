// Codes of the keys whose record carries no character byte.
#pragma once

#include <cstddef>
#include <cstdint>

// An entry: no_code when the key gives nothing in that state; 0x000-0x0FF one code; 0x100-0x1FF two
// codes, 0 and then the low 8 bits.
inline constexpr int no_code = -1;
inline constexpr int second_code_flag = 0x100;

// The virtual key of the end row, which no key has.
inline constexpr std::int16_t end_row_key = -1;

struct ExtendedKey {
  std::int16_t virtual_key; // end_row_key in the end row
  std::int16_t plain;
  std::int16_t shift;
  std::int16_t ctrl;
  std::int16_t alt;
};

// One row per key, then an end row: end_row_key, then no_code in every state.
inline constexpr std::size_t extended_key_rows = 89;
extern const ExtendedKey ExtendedKeyTable[extended_key_rows + 1];

// The row of a virtual key; the end row, which gives nothing in any state, when the key has none.
const ExtendedKey& find_extended_key(std::uint16_t virtual_key);

// The US-layout key of the main block that gives a character, plain or with Shift: a digit or a
// punctuation key; 0 for none. The table's rows say which, so the layout is written down once.
std::uint16_t main_block_key(char character);
