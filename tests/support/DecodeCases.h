// Byte strings a terminal sends and the key records they stand for: the decoder's table of cases,
// also typed into both builds to compare what they make of the same keys.
#pragma once

#include "console/ConsoleInput.h"

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace decode_cases {

struct Key {
  std::uint16_t virtual_key;
  unsigned char character;
  std::uint32_t control_state;
  bool operator==(const Key&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Key& key) {
  return out << "{vk " << std::hex << key.virtual_key << ", char " << int(key.character) << ", state "
             << key.control_state << std::dec << "}";
}

// The bytes with everything but printable ASCII as \xNN, for messages.
inline std::string printable(const std::string& bytes) {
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

// A key that gives a character: the character is all that counts, whatever key typed it.
constexpr Key typed(unsigned char character, std::uint32_t control_state = 0) {
  return {0, character, control_state};
}

struct DecodeCase {
  std::string bytes;
  std::vector<Key> keys;
  unsigned char erase = 0x7F;
};

inline const DecodeCase DecodeCases[] = {
    // Printable ASCII.
    {"a", {typed('a')}},
    {"Z", {typed('Z')}},
    {"5", {typed('5')}},
    {" ", {typed(' ')}},
    {"!", {typed('!')}},
    {")", {typed(')')}},
    {"\\", {typed('\\')}},
    {"?", {typed('?')}},
    {"~", {typed('~')}},
    {"\"", {typed('"')}},
    // Control bytes.
    {"\r", {{vk_enter, 0x0D, 0}}},
    {"\n", {{vk_enter, 0x0A, ctrl_pressed}}},
    {"\t", {{vk_tab, 0x09, 0}}},
    {"\x7f", {{vk_backspace, 0x08, 0}}},
    {"\x08", {{vk_backspace, 0x7F, ctrl_pressed}}},
    {"\x08", {{vk_backspace, 0x08, 0}}, 0x08},
    {"\x03", {{letter_key('C'), 0x03, ctrl_pressed}}},
    {"\x01", {{letter_key('A'), 0x01, ctrl_pressed}}},
    {"\x1a", {{letter_key('Z'), 0x1A, ctrl_pressed}}},
    {std::string(1, '\0'), {{vk_space, 0, ctrl_pressed}}},
    {"\x1c", {{vk_backslash, 0x1C, ctrl_pressed}}},
    {"\x1d", {{vk_right_bracket, 0x1D, ctrl_pressed}}},
    {"\x1e", {{digit_key(6), 0x1E, ctrl_pressed | shift_pressed}}},
    {"\x1f", {{vk_minus, 0x1F, ctrl_pressed | shift_pressed}}},
    // Esc, and ESC before a key for Alt.
    {"\x1b", {{vk_escape, 0x1B, 0}}},
    {"\x1b"
     "a",
     {typed('a', alt_pressed)}},
    {"\x1b"
     "A",
     {typed('A', alt_pressed)}},
    {"\x1b\r", {{vk_enter, 0x0D, alt_pressed}}},
    {"\x1b\x7f", {{vk_backspace, 0x08, alt_pressed}}},
    {"\x1b\x1b", {{vk_escape, 0x1B, alt_pressed}}},
    {"\x1b\x1b\x1b", {{vk_escape, 0x1B, alt_pressed}, {vk_escape, 0x1B, 0}}},
    {"\x1b\x1b[A", {{vk_up, 0, alt_pressed}}},
    {"\x1b\xc3\xa8", {typed(0xE8, alt_pressed)}},
    // The cursor block.
    {"\x1b[A", {{vk_up, 0, 0}}},
    {"\x1b[B", {{vk_down, 0, 0}}},
    {"\x1b[C", {{vk_right, 0, 0}}},
    {"\x1b[D", {{vk_left, 0, 0}}},
    {"\x1bOA", {{vk_up, 0, 0}}},
    {"\x1bOD", {{vk_left, 0, 0}}},
    {"\x1b[H", {{vk_home, 0, 0}}},
    {"\x1b[F", {{vk_end, 0, 0}}},
    {"\x1bOH", {{vk_home, 0, 0}}},
    {"\x1bOF", {{vk_end, 0, 0}}},
    {"\x1b[1~", {{vk_home, 0, 0}}},
    {"\x1b[7~", {{vk_home, 0, 0}}},
    {"\x1b[4~", {{vk_end, 0, 0}}},
    {"\x1b[8~", {{vk_end, 0, 0}}},
    {"\x1b[2~", {{vk_insert, 0, 0}}},
    {"\x1b[3~", {{vk_delete, 0, 0}}},
    {"\x1b[5~", {{vk_page_up, 0, 0}}},
    {"\x1b[6~", {{vk_page_down, 0, 0}}},
    // Function keys.
    {"\x1bOP", {{function_key(1), 0, 0}}},
    {"\x1bOS", {{function_key(4), 0, 0}}},
    {"\x1b[11~", {{function_key(1), 0, 0}}},
    {"\x1b[14~", {{function_key(4), 0, 0}}},
    {"\x1b[[A", {{function_key(1), 0, 0}}},
    {"\x1b[[E", {{function_key(5), 0, 0}}},
    {"\x1b[15~", {{function_key(5), 0, 0}}},
    {"\x1b[17~", {{function_key(6), 0, 0}}},
    {"\x1b[21~", {{function_key(10), 0, 0}}},
    {"\x1b[23~", {{function_key(11), 0, 0}}},
    {"\x1b[24~", {{function_key(12), 0, 0}}},
    {"\x1b[Z", {{vk_tab, 0x09, shift_pressed}}},
    // Keypad 5 without Num Lock: a key the table does not know.
    {"\x1b[E", {{vk_clear, 0, 0}}},
    {"\x1b[G", {{vk_clear, 0, 0}}},
    {"\x1bOE", {{vk_clear, 0, 0}}},
    // xterm's modifier parameter.
    {"\x1b[1;2A", {{vk_up, 0, shift_pressed}}},
    {"\x1b[1;3A", {{vk_up, 0, alt_pressed}}},
    {"\x1b[1;5A", {{vk_up, 0, ctrl_pressed}}},
    {"\x1b[1;8D", {{vk_left, 0, shift_pressed | alt_pressed | ctrl_pressed}}},
    {"\x1b[1;9A", {{vk_up, 0, 0}}},
    {"\x1b[5;5~", {{vk_page_up, 0, ctrl_pressed}}},
    {"\x1b[15;3~", {{function_key(5), 0, alt_pressed}}},
    {"\x1b[1;2P", {{function_key(1), 0, shift_pressed}}},
    {"\x1b[1;6H", {{vk_home, 0, shift_pressed | ctrl_pressed}}},
    // rxvt's forms.
    {"\x1b[a", {{vk_up, 0, shift_pressed}}},
    {"\x1b[d", {{vk_left, 0, shift_pressed}}},
    {"\x1bOa", {{vk_up, 0, ctrl_pressed}}},
    {"\x1bOc", {{vk_right, 0, ctrl_pressed}}},
    {"\x1b[5$", {{vk_page_up, 0, shift_pressed}}},
    {"\x1b[5^", {{vk_page_up, 0, ctrl_pressed}}},
    {"\x1b[5@", {{vk_page_up, 0, ctrl_pressed | shift_pressed}}},
    {"\x1b[11^", {{function_key(1), 0, ctrl_pressed}}},
    // rxvt's Shift+F3 to Shift+F10: the codes of F13 to F20, and its suffixes on them.
    {"\x1b[25~", {{function_key(3), 0, shift_pressed}}},
    {"\x1b[26~", {{function_key(4), 0, shift_pressed}}},
    {"\x1b[28~", {{function_key(5), 0, shift_pressed}}},
    {"\x1b[29~", {{function_key(6), 0, shift_pressed}}},
    {"\x1b[31~", {{function_key(7), 0, shift_pressed}}},
    {"\x1b[32~", {{function_key(8), 0, shift_pressed}}},
    {"\x1b[33~", {{function_key(9), 0, shift_pressed}}},
    {"\x1b[34~", {{function_key(10), 0, shift_pressed}}},
    {"\x1b[25$", {{function_key(3), 0, shift_pressed}}},
    {"\x1b[34^", {{function_key(10), 0, ctrl_pressed | shift_pressed}}},
    {"\x1b[28@", {{function_key(5), 0, ctrl_pressed | shift_pressed}}},
    {"\x1b[30~", {}},
    // The keypad in application mode, and with Shift in rxvt.
    {"\x1bOj", {typed('*')}},
    {"\x1bOk", {typed('+')}},
    {"\x1bOl", {typed(',')}},
    {"\x1bOm", {typed('-')}},
    {"\x1bOn", {typed('.')}},
    {"\x1bOo", {typed('/')}},
    {"\x1bOp", {typed('0')}},
    {"\x1bOq", {typed('1')}},
    {"\x1bOr", {typed('2')}},
    {"\x1bOs", {typed('3')}},
    {"\x1bOt", {typed('4')}},
    {"\x1bOu", {typed('5')}},
    {"\x1bOv", {typed('6')}},
    {"\x1bOw", {typed('7')}},
    {"\x1bOx", {typed('8')}},
    {"\x1bOy", {typed('9')}},
    {"\x1bOX", {typed('=')}},
    {"\x1bOM", {{vk_enter, 0x0D, 0}}},
    {"\x1bO2j", {typed('*', shift_pressed)}},
    // xterm's modifyOtherKeys: CSI 27 ; modifiers ; character ~
    {"\x1b[27;5;97~", {{letter_key('A'), 0x01, ctrl_pressed}}},
    {"\x1b[27;6;65~", {{letter_key('A'), 0x01, ctrl_pressed | shift_pressed}}},
    {"\x1b[27;3;98~", {typed('b', alt_pressed)}},
    {"\x1b[27;2;90~", {typed('Z', shift_pressed)}},
    {"\x1b[27;2;122~", {typed('Z', shift_pressed)}},
    {"\x1b[27;5;32~", {{vk_space, 0, ctrl_pressed}}},
    {"\x1b[27;5;13~", {{vk_enter, 0x0A, ctrl_pressed}}},
    {"\x1b[27;5;9~", {{vk_tab, 0, ctrl_pressed}}},
    {"\x1b[27;5;49~", {{digit_key(1), 0, ctrl_pressed}}},
    {"\x1b[27;5;50~", {{digit_key(2), 0, ctrl_pressed}}},
    {"\x1b[27;5;47~", {{vk_slash, 0, ctrl_pressed}}},
    {"\x1b[27;5;45~", {{vk_minus, 0, ctrl_pressed}}},
    {"\x1b[27;3;127~", {{vk_backspace, 0x08, alt_pressed}}},
    {"\x1b[27;3;27~", {{vk_escape, 0x1B, alt_pressed}}},
    {"\x1b[27~", {}},
    // The CSI u form: CSI character u, CSI character ; modifiers u
    {"\x1b[13;5u", {{vk_enter, 0x0A, ctrl_pressed}}},
    {"\x1b[13;2u", {{vk_enter, 0x0D, shift_pressed}}},
    {"\x1b[9;5u", {{vk_tab, 0, ctrl_pressed}}},
    {"\x1b[127;5u", {{vk_backspace, 0x7F, ctrl_pressed}}},
    {"\x1b[27u", {{vk_escape, 0x1B, 0}}},
    {"\x1b[97u", {typed('a')}},
    {"\x1b[97;5u", {{letter_key('A'), 0x01, ctrl_pressed}}},
    {"\x1b[233u", {typed(0xE9)}},
    {"\x1b[8364u", {typed('?')}},
    {"\x1b[128512;3u", {typed('?', alt_pressed)}},
    {"\x1b[57399u", {}},
    {"\x1b[1;5u", {}},
    {"\x1b[u", {}},
    // UTF-8: one character, in Latin-1 where it has a byte there.
    {"\xc3\xa8", {typed(0xE8)}},
    {"\xc3\xbf", {typed(0xFF)}},
    {"\xc2\x80", {typed(0x80)}},
    {"\xe2\x82\xac", {typed('?')}},
    {"\xf0\x9f\x98\x80", {typed('?')}},
    {"\xc3\xa8\xc3\xa0", {typed(0xE8), typed(0xE0)}},
    // Bytes that are not UTF-8 are characters by themselves.
    {"\xe8"
     "a",
     {typed(0xE8), typed('a')}},
    {"\xff", {typed(0xFF)}},
    {"\x80", {typed(0x80)}},
    {"\xc0\x80", {typed(0xC0), typed(0x80)}},
    {"\xed\xa0\x80", {typed(0xED), typed(0xA0), typed(0x80)}},
    {"\xf4\x90\x80\x80", {typed(0xF4), typed(0x90), typed(0x80), typed(0x80)}},
    // Sequences that stand for no key.
    {"\x1b[999~", {}},
    {"\x1b[200~", {}},
    {"\x1b[?1;2c", {}},
    {"\x1b[2 q", {}},
    {"\x1bOz", {}},
    {"\x1b]0;titolo\x07", {}},
    {"\x1b]0;titolo\x1b\\", {}},
    {"\x1b[[z", {}},
    // Input that ends in the middle of something, decided when nothing more comes.
    {"\x1b[", {typed('[', alt_pressed)}},
    {"\x1bO", {typed('O', alt_pressed)}},
    {"\x1b]", {typed(']', alt_pressed)}},
    {"\x1b[1;5", {}},
    {"\x1b[[", {}},
    {"\x1b]0;tit", {}},
    {"\xc3", {typed('?')}},
    {"\xe2\x82", {typed('?')}},
    // A control byte breaks a sequence off and is a key of its own.
    {"\x1b[1\x03", {{letter_key('C'), 0x03, ctrl_pressed}}},
    {"\x1b[\x1b[A", {typed('[', alt_pressed), {vk_up, 0, 0}}},
    {"\x1b[1;\x1b[B", {{vk_down, 0, 0}}},
    {"\x1bO\r", {typed('O', alt_pressed), {vk_enter, 0x0D, 0}}},
    {"\x1b]0\x1b[C", {{vk_right, 0, 0}}},
    // Several keys at once, as a paste or a fast typist sends them.
    {"ab\x1b[Ac", {typed('a'), typed('b'), {vk_up, 0, 0}, typed('c')}},
    {"\x1b[A\x1b[A", {{vk_up, 0, 0}, {vk_up, 0, 0}}},
};

} // namespace decode_cases
