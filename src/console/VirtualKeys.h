// The Windows console's names for keys and modifiers, which a console input record carries: the one
// place that knows their numbers, bar the key table.
#pragma once

#include <cstdint>

// Bits of a record's control state.
inline constexpr std::uint32_t right_alt_pressed = 0x01;
inline constexpr std::uint32_t left_alt_pressed = 0x02;
inline constexpr std::uint32_t right_ctrl_pressed = 0x04;
inline constexpr std::uint32_t left_ctrl_pressed = 0x08;
inline constexpr std::uint32_t shift_pressed = 0x10;

// A terminal does not say which Alt or Ctrl key was held: the left one stands for both.
inline constexpr std::uint32_t alt_pressed = left_alt_pressed;
inline constexpr std::uint32_t ctrl_pressed = left_ctrl_pressed;

// Virtual keys, by their US-layout key.
inline constexpr std::uint16_t vk_backspace = 0x08;
inline constexpr std::uint16_t vk_tab = 0x09;
inline constexpr std::uint16_t vk_clear = 0x0C; // keypad 5 with Num Lock off
inline constexpr std::uint16_t vk_enter = 0x0D;
inline constexpr std::uint16_t vk_shift = 0x10;
inline constexpr std::uint16_t vk_control = 0x11;
inline constexpr std::uint16_t vk_alt = 0x12;
inline constexpr std::uint16_t vk_pause = 0x13;
inline constexpr std::uint16_t vk_caps_lock = 0x14;
inline constexpr std::uint16_t vk_escape = 0x1B;
inline constexpr std::uint16_t vk_space = 0x20;
inline constexpr std::uint16_t vk_page_up = 0x21;
inline constexpr std::uint16_t vk_page_down = 0x22;
inline constexpr std::uint16_t vk_end = 0x23;
inline constexpr std::uint16_t vk_home = 0x24;
inline constexpr std::uint16_t vk_left = 0x25;
inline constexpr std::uint16_t vk_up = 0x26;
inline constexpr std::uint16_t vk_right = 0x27;
inline constexpr std::uint16_t vk_down = 0x28;
inline constexpr std::uint16_t vk_print_screen = 0x2C;
inline constexpr std::uint16_t vk_insert = 0x2D;
inline constexpr std::uint16_t vk_delete = 0x2E;
inline constexpr std::uint16_t vk_left_windows = 0x5B;
inline constexpr std::uint16_t vk_right_windows = 0x5C;
inline constexpr std::uint16_t vk_menu = 0x5D;
inline constexpr std::uint16_t vk_keypad_multiply = 0x6A;
inline constexpr std::uint16_t vk_keypad_add = 0x6B;
inline constexpr std::uint16_t vk_keypad_separator = 0x6C;
inline constexpr std::uint16_t vk_keypad_subtract = 0x6D;
inline constexpr std::uint16_t vk_keypad_decimal = 0x6E;
inline constexpr std::uint16_t vk_keypad_divide = 0x6F;
inline constexpr std::uint16_t vk_num_lock = 0x90;
inline constexpr std::uint16_t vk_scroll_lock = 0x91;
inline constexpr std::uint16_t vk_semicolon = 0xBA;
inline constexpr std::uint16_t vk_equals = 0xBB;
inline constexpr std::uint16_t vk_comma = 0xBC;
inline constexpr std::uint16_t vk_minus = 0xBD;
inline constexpr std::uint16_t vk_full_stop = 0xBE;
inline constexpr std::uint16_t vk_slash = 0xBF;
inline constexpr std::uint16_t vk_grave = 0xC0;
inline constexpr std::uint16_t vk_left_bracket = 0xDB;
inline constexpr std::uint16_t vk_backslash = 0xDC;
inline constexpr std::uint16_t vk_right_bracket = 0xDD;
inline constexpr std::uint16_t vk_apostrophe = 0xDE;

// The keys that come in runs: the digits and letters of the main block, the keypad's digits, F1 to
// F24.
constexpr std::uint16_t digit_key(int digit) { return static_cast<std::uint16_t>(0x30 + digit); }
constexpr std::uint16_t letter_key(char capital) {
  return static_cast<std::uint16_t>(0x41 + (capital - 'A'));
}
constexpr std::uint16_t keypad_digit_key(int digit) { return static_cast<std::uint16_t>(0x60 + digit); }
constexpr std::uint16_t function_key(int number) { return static_cast<std::uint16_t>(0x70 + number - 1); }
