// Codes of the keys whose record carries no character byte.
#pragma once

#include <cstdint>

// Columns of a row: the virtual key, then the entry for the key pressed plain, with Shift, with Ctrl
// and with Alt.
enum ExtendedKeyColumn { key_virtual_key, key_plain, key_shift, key_ctrl, key_alt, key_columns };

// An entry of -1 means the key gives nothing in that state; 0x000-0x0FF is one code; 0x100-0x1FF is
// two codes, 0 and then the low 8 bits.
inline constexpr int no_code = -1;
inline constexpr int second_code_flag = 0x100;

inline constexpr int extended_key_rows = 89;
// The rows, then an end row of -1 in every column.
extern const std::int16_t ExtendedKeyTable[extended_key_rows + 1][key_columns];

// The row of a virtual key, or nullptr when the key is not in the table.
const std::int16_t* find_extended_key(std::uint16_t virtual_key);
