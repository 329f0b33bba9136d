// Byte strings a terminal sends and what a user gets of them: the codes that the keystroke reader
// delivers, one a wait, and, where the key table decides them, the keys. The decoder's table of
// cases, the fuzzer's first corpus, and typed into both builds to compare what they make of the same
// keys.
#pragma once

#include "console/ConsoleInput.h"
#include "terminal/TerminalDecoder.h"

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

// A key that gives no character: its virtual key and modifiers are what the key table reads.
struct TableKey {
  std::uint16_t virtual_key;
  std::uint32_t control_state;
  bool operator==(const TableKey&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TableKey& key) {
  return out << "{vk " << std::hex << key.virtual_key << ", state " << key.control_state << std::dec << "}";
}

// Why the Windows build under Wine's console host makes other codes of some bytes, and whether it
// still ends as many waits with them.
struct WineDifference {
  const char* why;
  bool same_waits;
};

namespace wine {
inline constexpr WineDifference signal_key{
    "Wine's console host leaves ISIG on, so the terminal turns Ctrl+C, Ctrl+\\ and Ctrl+Z into signals "
    "that end it; they are keys only when they land in a read",
    false};
inline constexpr WineDifference erase_key{
    "Wine's console host takes ^H as Backspace whatever the terminal's erase key; this terminal erases "
    "with DEL, so the POSIX layer reads ^H as Ctrl+Backspace",
    true};
inline constexpr WineDifference alt_backspace{
    "Wine gives Alt+Backspace the character DEL; the POSIX layer gives the key its own character, 8", true};
inline constexpr WineDifference no_alt_prefix{
    "Wine's console host knows no ESC before a sequence as Alt: it types ESC and the sequence's bytes",
    false};
inline constexpr WineDifference code_page{
    "Wine's console input code page is 437, where e grave is 0x8A, a grave 0x85 and y diaeresis 0x98, "
    "and a character it lacks is '?'; the POSIX layer gives Latin-1",
    true};
inline constexpr WineDifference utf16{
    "Wine makes a character beyond U+FFFF two '?', one for each UTF-16 half", false};
inline constexpr WineDifference not_utf8{
    "Wine reads the terminal as UTF-8 only: a byte that is not UTF-8 is '?'; the POSIX layer takes "
    "it as Latin-1",
    false};
inline constexpr WineDifference line_feed{"Wine's console host takes a line feed as Ctrl+J, 10; the POSIX "
                                          "layer reads it as Enter where the terminal "
                                          "turns Enter's CR into a line feed",
                                          true};
inline constexpr WineDifference csi_p{"Wine's console host takes CSI P as F1, the form xterm gives F1 with "
                                      "modifiers; the POSIX layer takes it without "
                                      "a parameter as st's Delete",
                                      true};
inline constexpr WineDifference dropped{"Wine's console host does not know this sequence and drops it",
                                        false};
inline constexpr WineDifference typed_out{
    "Wine's console host does not know this sequence and types its bytes after the ESC; the POSIX "
    "layer gives the key or drops the sequence whole",
    false};
inline constexpr WineDifference lock_bits{
    "Wine's console host takes a modifier parameter with the keyboard protocol's lock bits (64, 128) for "
    "no modifier at all; the POSIX layer reads the modifiers beside the locks",
    true};
inline constexpr WineDifference unfinished{
    "Wine types the bytes of an unfinished or broken-off sequence; the POSIX layer drops them whole", false};
} // namespace wine

struct DecodeCase {
  std::string bytes;
  std::vector<int> codes;               // what successive waits get: one code each, 0 then a second for two
  std::vector<TableKey> keys;           // the keys without a character among them, in order
  const WineDifference* wine = nullptr; // where the Windows build under Wine gives other codes
  TerminalKind kind{};                  // the terminal's erase key, family and Enter
};

inline const DecodeCase DecodeCases[] = {
    // Printable ASCII.
    {"a", {'a'}, {}},
    {"Z", {'Z'}, {}},
    {"5", {'5'}, {}},
    {" ", {' '}, {}},
    {"!", {'!'}, {}},
    {")", {')'}, {}},
    {"\\", {'\\'}, {}},
    {"?", {'?'}, {}},
    {"~", {'~'}, {}},
    {"\"", {'"'}, {}},
    // Control bytes.
    {"\r", {0x0D}, {}},
    // A line feed is Enter where the terminal turns CR into it, as it usually does; else Ctrl+Enter.
    {"\n", {0x0D}, {}, &wine::line_feed},
    {"\n", {0x0A}, {}, nullptr, {0x7F, TerminalFamily::xterm, false}},
    {"\t", {0x09}, {}},
    {"\x7f", {0x08}, {}},
    {"\x08", {0x7F}, {}, &wine::erase_key},
    {"\x08", {0x08}, {}, nullptr, {0x08}},
    {"\x03", {0x03}, {}, &wine::signal_key},
    {"\x01", {0x01}, {}},
    {"\x1a", {0x1A}, {}, &wine::signal_key},
    {std::string(1, '\0'), {0, 0x03}, {{vk_space, ctrl_pressed}}},
    {"\x1c", {0x1C}, {}, &wine::signal_key},
    {"\x1d", {0x1D}, {}},
    {"\x1e", {0x1E}, {}},
    {"\x1f", {0x1F}, {}},
    // Esc, and ESC before a key for Alt.
    {"\x1b", {0x1B}, {}},
    {"\x1b"
     "a",
     {'a'},
     {}},
    {"\x1b"
     "A",
     {'A'},
     {}},
    {"\x1b\r", {0x0D}, {}},
    {"\x1b\x7f", {0x08}, {}, &wine::alt_backspace},
    {"\x1b\x1b", {0x1B}, {}},
    {"\x1b\x1b\x1b", {0x1B, 0x1B}, {}},
    {"\x1b\x1b[A", {0, 0x98}, {{vk_up, alt_pressed}}, &wine::no_alt_prefix},
    {"\x1b\xc3\xa8", {0xE8}, {}, &wine::code_page},
    // The cursor block.
    {"\x1b[A", {0, 0x48}, {{vk_up, 0}}},
    {"\x1b[B", {0, 0x50}, {{vk_down, 0}}},
    {"\x1b[C", {0, 0x4D}, {{vk_right, 0}}},
    {"\x1b[D", {0, 0x4B}, {{vk_left, 0}}},
    {"\x1bOA", {0, 0x48}, {{vk_up, 0}}},
    {"\x1bOD", {0, 0x4B}, {{vk_left, 0}}},
    {"\x1b[H", {0, 0x47}, {{vk_home, 0}}},
    {"\x1b[F", {0, 0x4F}, {{vk_end, 0}}},
    {"\x1bOH", {0, 0x47}, {{vk_home, 0}}},
    {"\x1bOF", {0, 0x4F}, {{vk_end, 0}}},
    {"\x1b[1~", {0, 0x47}, {{vk_home, 0}}, &wine::dropped},
    {"\x1b[7~", {0, 0x47}, {{vk_home, 0}}, &wine::dropped},
    {"\x1b[4~", {0, 0x4F}, {{vk_end, 0}}, &wine::dropped},
    {"\x1b[8~", {0, 0x4F}, {{vk_end, 0}}, &wine::dropped},
    {"\x1b[2~", {0, 0x52}, {{vk_insert, 0}}},
    {"\x1b[3~", {0, 0x53}, {{vk_delete, 0}}},
    {"\x1b[5~", {0, 0x49}, {{vk_page_up, 0}}},
    {"\x1b[6~", {0, 0x51}, {{vk_page_down, 0}}},
    // Function keys.
    {"\x1bOP", {0, 0x3B}, {{function_key(1), 0}}},
    {"\x1bOS", {0, 0x3E}, {{function_key(4), 0}}},
    {"\x1b[11~", {0, 0x3B}, {{function_key(1), 0}}, &wine::dropped},
    {"\x1b[14~", {0, 0x3E}, {{function_key(4), 0}}, &wine::dropped},
    {"\x1b[[A", {0, 0x3B}, {{function_key(1), 0}}, &wine::typed_out},
    {"\x1b[[E", {0, 0x3F}, {{function_key(5), 0}}, &wine::typed_out},
    {"\x1b[15~", {0, 0x3F}, {{function_key(5), 0}}},
    {"\x1b[17~", {0, 0x40}, {{function_key(6), 0}}},
    {"\x1b[21~", {0, 0x44}, {{function_key(10), 0}}},
    {"\x1b[23~", {0, 0x85}, {{function_key(11), 0}}},
    {"\x1b[24~", {0, 0x86}, {{function_key(12), 0}}},
    {"\x1b[Z", {0x09}, {}},
    // st's editing keys.
    {"\x1b[4h", {0, 0x52}, {{vk_insert, 0}}, &wine::typed_out},
    {"\x1b[4l", {0, 0x52}, {{vk_insert, shift_pressed}}, &wine::typed_out},
    {"\x1b[P", {0, 0x53}, {{vk_delete, 0}}, &wine::csi_p},
    {"\x1b[L", {0, 0x92}, {{vk_insert, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[M", {0, 0x93}, {{vk_delete, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[2K", {0, 0x53}, {{vk_delete, shift_pressed}}, &wine::typed_out},
    {"\x1b[2J", {0, 0x47}, {{vk_home, shift_pressed}}, &wine::typed_out},
    {"\x1b[K", {0, 0x4F}, {{vk_end, shift_pressed}}, &wine::typed_out},
    {"\x1b[J", {0, 0x75}, {{vk_end, ctrl_pressed}}, &wine::typed_out},
    // Keypad 5 without Num Lock: a key the table does not know.
    {"\x1b[E", {}, {{vk_clear, 0}}, &wine::typed_out},
    {"\x1b[G", {}, {{vk_clear, 0}}, &wine::typed_out},
    {"\x1bOE", {}, {{vk_clear, 0}}, &wine::typed_out},
    // xterm's modifier parameter.
    {"\x1b[1;2A", {0, 0x48}, {{vk_up, shift_pressed}}},
    {"\x1b[1;3A", {0, 0x98}, {{vk_up, alt_pressed}}},
    {"\x1b[1;5A", {0, 0x8D}, {{vk_up, ctrl_pressed}}},
    {"\x1b[1;8D", {0, 0x9B}, {{vk_left, shift_pressed | alt_pressed | ctrl_pressed}}},
    {"\x1b[1;9A", {0, 0x48}, {{vk_up, 0}}},
    {"\x1b[5;5~", {0, 0x84}, {{vk_page_up, ctrl_pressed}}},
    {"\x1b[15;3~", {0, 0x6C}, {{function_key(5), alt_pressed}}},
    {"\x1b[1;2P", {0, 0x54}, {{function_key(1), shift_pressed}}},
    {"\x1b[1;6H", {0, 0x77}, {{vk_home, shift_pressed | ctrl_pressed}}},
    // rxvt's forms.
    {"\x1b[a", {0, 0x48}, {{vk_up, shift_pressed}}, &wine::typed_out},
    {"\x1b[d", {0, 0x4B}, {{vk_left, shift_pressed}}, &wine::typed_out},
    {"\x1bOa", {0, 0x8D}, {{vk_up, ctrl_pressed}}, &wine::typed_out},
    {"\x1bOc", {0, 0x74}, {{vk_right, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[5$", {0, 0x49}, {{vk_page_up, shift_pressed}}, &wine::typed_out},
    {"\x1b[5^", {0, 0x84}, {{vk_page_up, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[5@", {0, 0x84}, {{vk_page_up, ctrl_pressed | shift_pressed}}, &wine::typed_out},
    {"\x1b[11^", {0, 0x5E}, {{function_key(1), ctrl_pressed}}, &wine::typed_out},
    // rxvt's Shift+F3 to Shift+F10: the codes of F13 to F20, and its suffixes on them.
    {"\x1b[25~", {0, 0x56}, {{function_key(3), shift_pressed}}, &wine::dropped},
    {"\x1b[26~", {0, 0x57}, {{function_key(4), shift_pressed}}, &wine::dropped},
    {"\x1b[28~", {0, 0x58}, {{function_key(5), shift_pressed}}, &wine::dropped},
    // CSI 29~: the Menu key in the xterm family, which the key table does not know; Shift+F6 in rxvt
    // and the Linux console.
    {"\x1b[29~", {}, {{vk_menu, 0}}},
    {"\x1b[29~", {0, 0x59}, {{function_key(6), shift_pressed}}, &wine::dropped, {0x7F, TerminalFamily::rxvt}},
    {"\x1b[31~", {0, 0x5A}, {{function_key(7), shift_pressed}}, &wine::dropped},
    {"\x1b[32~", {0, 0x5B}, {{function_key(8), shift_pressed}}, &wine::dropped},
    {"\x1b[33~", {0, 0x5C}, {{function_key(9), shift_pressed}}, &wine::dropped},
    {"\x1b[34~", {0, 0x5D}, {{function_key(10), shift_pressed}}, &wine::dropped},
    {"\x1b[25$", {0, 0x56}, {{function_key(3), shift_pressed}}, &wine::typed_out},
    {"\x1b[34^", {0, 0x67}, {{function_key(10), ctrl_pressed | shift_pressed}}, &wine::typed_out},
    {"\x1b[28@", {0, 0x62}, {{function_key(5), ctrl_pressed | shift_pressed}}, &wine::typed_out},
    {"\x1b[30~", {}, {}},
    // The keypad in application mode, and with Shift in rxvt.
    {"\x1bOj", {'*'}, {}, &wine::typed_out},
    {"\x1bOk", {'+'}, {}, &wine::typed_out},
    {"\x1bOl", {','}, {}, &wine::typed_out},
    {"\x1bOm", {'-'}, {}, &wine::typed_out},
    {"\x1bOn", {'.'}, {}, &wine::typed_out},
    {"\x1bOo", {'/'}, {}, &wine::typed_out},
    {"\x1bOp", {'0'}, {}, &wine::typed_out},
    {"\x1bOq", {'1'}, {}, &wine::typed_out},
    {"\x1bOr", {'2'}, {}, &wine::typed_out},
    {"\x1bOs", {'3'}, {}, &wine::typed_out},
    {"\x1bOt", {'4'}, {}, &wine::typed_out},
    {"\x1bOu", {'5'}, {}, &wine::typed_out},
    {"\x1bOv", {'6'}, {}, &wine::typed_out},
    {"\x1bOw", {'7'}, {}, &wine::typed_out},
    {"\x1bOx", {'8'}, {}, &wine::typed_out},
    {"\x1bOy", {'9'}, {}, &wine::typed_out},
    {"\x1bOX", {'='}, {}, &wine::typed_out},
    {"\x1bOM", {0x0D}, {}, &wine::typed_out},
    {"\x1bO2j", {'*'}, {}, &wine::typed_out},
    // xterm's modifyOtherKeys: CSI 27 ; modifiers ; character ~
    {"\x1b[27;5;97~", {0x01}, {}, &wine::dropped},
    {"\x1b[27;6;65~", {0x01}, {}, &wine::dropped},
    {"\x1b[27;3;98~", {'b'}, {}, &wine::dropped},
    {"\x1b[27;2;90~", {'Z'}, {}, &wine::dropped},
    {"\x1b[27;2;122~", {'Z'}, {}, &wine::dropped},
    {"\x1b[27;5;32~", {0, 0x03}, {{vk_space, ctrl_pressed}}, &wine::dropped},
    {"\x1b[27;5;13~", {0x0A}, {}, &wine::dropped},
    {"\x1b[27;5;9~", {0, 0x94}, {{vk_tab, ctrl_pressed}}, &wine::dropped},
    {"\x1b[27;5;49~", {}, {{digit_key(1), ctrl_pressed}}},
    {"\x1b[27;5;50~", {0, 0x03}, {{digit_key(2), ctrl_pressed}}, &wine::dropped},
    {"\x1b[27;5;47~", {}, {{vk_slash, ctrl_pressed}}},
    // Ctrl+Shift with a digit comes as Ctrl with the shifted character: the digit's key with Ctrl.
    {"\x1b[27;6;33~", {}, {{digit_key(1), ctrl_pressed | shift_pressed}}},
    {"\x1b[27;6;41~", {}, {{digit_key(0), ctrl_pressed | shift_pressed}}},
    {"\x1b[27;6;64~", {0, 0x03}, {{digit_key(2), ctrl_pressed | shift_pressed}}, &wine::dropped},
    {"\x1b[27;5;45~", {0x1F}, {{vk_minus, ctrl_pressed}}, &wine::dropped},
    {"\x1b[27;3;127~", {0x08}, {}, &wine::dropped},
    {"\x1b[27;3;27~", {0x1B}, {}, &wine::dropped},
    {"\x1b[27~", {}, {}},
    // The CSI u form: CSI character u, CSI character ; modifiers u
    {"\x1b[13;5u", {0x0A}, {}, &wine::typed_out},
    {"\x1b[13;2u", {0x0D}, {}, &wine::typed_out},
    {"\x1b[9;5u", {0, 0x94}, {{vk_tab, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[127;5u", {0x7F}, {}, &wine::typed_out},
    {"\x1b[27u", {0x1B}, {}, &wine::typed_out},
    {"\x1b[97u", {'a'}, {}, &wine::typed_out},
    {"\x1b[97;5u", {0x01}, {}, &wine::typed_out},
    {"\x1b[233u", {0xE9}, {}, &wine::typed_out},
    {"\x1b[8364u", {'?'}, {}, &wine::typed_out},
    {"\x1b[128512;3u", {'?'}, {}, &wine::typed_out},
    {"\x1b[33;6u", {}, {{digit_key(1), ctrl_pressed | shift_pressed}}, &wine::typed_out},
    {"\x1b[64;6u", {0, 0x03}, {{digit_key(2), ctrl_pressed | shift_pressed}}, &wine::typed_out},
    // kitty's functional keys, in the private use area.
    {"\x1b[57399u", {'0'}, {{keypad_digit_key(0), 0}}, &wine::typed_out},
    {"\x1b[57400;5u", {0, 0x75}, {{keypad_digit_key(1), ctrl_pressed}}, &wine::typed_out},
    {"\x1b[57404;5u", {0, 0x8F}, {{keypad_digit_key(5), ctrl_pressed}}, &wine::typed_out},
    {"\x1b[57407;5u", {0, 0x8D}, {{keypad_digit_key(8), ctrl_pressed}}, &wine::typed_out},
    {"\x1b[57413u", {'+'}, {{vk_keypad_add, 0}}, &wine::typed_out},
    {"\x1b[57414u", {0x0D}, {{vk_enter, 0}}, &wine::typed_out},
    {"\x1b[57419;2u", {0, 0x48}, {{vk_up, shift_pressed}}, &wine::typed_out},
    {"\x1b[57427~", {}, {{vk_clear, 0}}},
    {"\x1b[57363u", {}, {{vk_menu, 0}}, &wine::typed_out},
    {"\x1b[57376u", {}, {{function_key(13), 0}}, &wine::typed_out},
    {"\x1b[57441;2u", {}, {{vk_shift, shift_pressed}}, &wine::typed_out},
    {"\x1b[57428u", {}, {}, &wine::typed_out},
    {"\x1b[1;5u", {}, {}, &wine::typed_out},
    {"\x1b[u", {}, {}, &wine::typed_out},
    // The keyboard protocol's first flag, as kitty sends it: each key the legacy bytes cannot tell,
    // with the code the key table gives it. The modifiers' Caps Lock (64) and Num Lock (128) say
    // nothing of the key.
    {"\x1b[50;5u", {0, 0x03}, {{digit_key(2), ctrl_pressed}}, &wine::typed_out},
    {"\x1b[50;133u", {0, 0x03}, {{digit_key(2), ctrl_pressed}}, &wine::typed_out},
    {"\x1b[51;5u", {}, {{digit_key(3), ctrl_pressed}}, &wine::typed_out},
    {"\x1b[52;5u", {}, {{digit_key(4), ctrl_pressed}}, &wine::typed_out},
    {"\x1b[53;5u", {}, {{digit_key(5), ctrl_pressed}}, &wine::typed_out},
    {"\x1b[54;5u", {0x1E}, {{digit_key(6), ctrl_pressed}}, &wine::typed_out},
    {"\x1b[55;5u", {}, {{digit_key(7), ctrl_pressed}}, &wine::typed_out},
    {"\x1b[56;5u", {}, {{digit_key(8), ctrl_pressed}}, &wine::typed_out},
    {"\x1b[49;5u", {}, {{digit_key(1), ctrl_pressed}}, &wine::typed_out},
    {"\x1b[57;69u", {}, {{digit_key(9), ctrl_pressed}}, &wine::typed_out},
    {"\x1b[48;5u", {}, {{digit_key(0), ctrl_pressed}}, &wine::typed_out},
    {"\x1b[49;6u", {}, {{digit_key(1), ctrl_pressed | shift_pressed}}, &wine::typed_out},
    {"\x1b[50;6u", {0, 0x03}, {{digit_key(2), ctrl_pressed | shift_pressed}}, &wine::typed_out},
    {"\x1b[59;5u", {}, {{vk_semicolon, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[39;5u", {}, {{vk_apostrophe, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[44;5u", {}, {{vk_comma, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[46;5u", {}, {{vk_full_stop, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[61;5u", {}, {{vk_equals, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[96;5u", {}, {{vk_grave, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[9;6u", {0, 0x94}, {{vk_tab, ctrl_pressed | shift_pressed}}, &wine::typed_out},
    {"\x1b[9;2u", {0x09}, {}, &wine::typed_out},
    {"\x1b[49;7u", {0, 0x78}, {{digit_key(1), ctrl_pressed | alt_pressed}}, &wine::typed_out},
    {"\x1b[120;3u", {'x'}, {}, &wine::typed_out},
    {"\x1b[120;131u", {'x'}, {}, &wine::typed_out},
    {"\x1b[99;133u", {0x03}, {}, &wine::typed_out},
    {"\x1b[27;3u", {0x1B}, {}, &wine::typed_out},
    {"\x1b[27u\x1b[27u", {0x1B, 0x1B}, {}, &wine::typed_out},
    {"\x1b[27ua", {0x1B, 'a'}, {}, &wine::typed_out},
    {"\x1b[15;129~", {0, 0x3F}, {{function_key(5), 0}}},
    {"\x1b[1;133A", {0, 0x8D}, {{vk_up, ctrl_pressed}}, &wine::lock_bits},
    // kitty's F1 with the protocol on, the form st sends for Delete.
    {"\x1b[P", {0, 0x3B}, {{function_key(1), 0}}, nullptr, {.keyboard_protocol = true}},
    // The keypad's own codes, with the locks' bits and without: Ctrl and Alt with its keys, and
    // the keys Num Lock off makes of it.
    {"\x1b[57400;133u", {0, 0x75}, {{keypad_digit_key(1), ctrl_pressed}}, &wine::typed_out},
    {"\x1b[57408;5u", {0, 0x84}, {{keypad_digit_key(9), ctrl_pressed}}, &wine::typed_out},
    {"\x1b[57399;3u", {}, {{keypad_digit_key(0), alt_pressed}}, &wine::typed_out},
    {"\x1b[57403;131u", {}, {{keypad_digit_key(4), alt_pressed}}, &wine::typed_out},
    {"\x1b[57409;5u", {0, 0x53}, {{vk_keypad_decimal, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[57410;6u", {0, 0x95}, {{vk_keypad_divide, ctrl_pressed | shift_pressed}}, &wine::typed_out},
    {"\x1b[57411;5u", {0, 0x96}, {{vk_keypad_multiply, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[57412;6u", {0, 0x8E}, {{vk_keypad_subtract, ctrl_pressed | shift_pressed}}, &wine::typed_out},
    {"\x1b[57413;5u", {0, 0x90}, {{vk_keypad_add, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[57414;5u", {0x0A}, {{vk_enter, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[57415u", {'='}, {{vk_equals, 0}}, &wine::typed_out},
    {"\x1b[57417u", {0, 0x4B}, {{vk_left, 0}}, &wine::typed_out},
    {"\x1b[57420;5u", {0, 0x91}, {{vk_down, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[57421;3u", {0, 0x99}, {{vk_page_up, alt_pressed}}, &wine::typed_out},
    {"\x1b[57422u", {0, 0x51}, {{vk_page_down, 0}}, &wine::typed_out},
    {"\x1b[57423;5u", {0, 0x77}, {{vk_home, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[57424u", {0, 0x4F}, {{vk_end, 0}}, &wine::typed_out},
    {"\x1b[57425u", {0, 0x52}, {{vk_insert, 0}}, &wine::typed_out},
    {"\x1b[57426;5u", {0, 0x93}, {{vk_delete, ctrl_pressed}}, &wine::typed_out},
    {"\x1b[57427u", {}, {{vk_clear, 0}}, &wine::typed_out},
    // Sub-parameters, which another program's flags bring: the shifted and base codes after the
    // key's, the event after the modifiers. A release ends no wait; a repeat is a press.
    {"\x1b[97:65;6u", {0x01}, {}, &wine::typed_out},
    {"\x1b[97:65:97;6:1u", {0x01}, {}, &wine::typed_out},
    {"\x1b[97;5:2u", {0x01}, {}, &wine::typed_out},
    {"\x1b[97;5:3u", {}, {}, &wine::typed_out},
    {"\x1b[1;5:3A", {}, {}, &wine::typed_out},
    {"\x1b[1;1:1A", {0, 0x48}, {{vk_up, 0}}, &wine::typed_out},
    {"\x1b[97;;97u", {'a'}, {}, &wine::typed_out},
    // A terminal's answers to the program's questions, which are no keys: nor is an ESC before one
    // Alt with it.
    {"\x1b[?0u", {}, {}, &wine::typed_out},
    {"\x1b[?62;c", {}, {}, &wine::typed_out},
    {"\x1b\x1b[?0u", {0x1B}, {}, &wine::typed_out},
    {"\x1b\x1b[?62;ca", {0x1B, 'a'}, {}, &wine::typed_out},
    // UTF-8: one character, in Latin-1 where it has a byte there.
    {"\xc3\xa8", {0xE8}, {}, &wine::code_page},
    {"\xc3\xbf", {0xFF}, {}, &wine::code_page},
    {"\xc2\x80", {0x80}, {}, &wine::code_page},
    {"\xe2\x82\xac", {'?'}, {}},
    {"\xf0\x9f\x98\x80", {'?'}, {}, &wine::utf16},
    {"\xc3\xa8\xc3\xa0", {0xE8, 0xE0}, {}, &wine::code_page},
    // Bytes that are not UTF-8 are characters by themselves.
    {"\xe8"
     "a",
     {0xE8, 'a'},
     {},
     &wine::not_utf8},
    {"\xff", {0xFF}, {}, &wine::not_utf8},
    // A Latin-1 terminal's letters: a lead byte that nothing continues is a character of its own.
    {"\xe8", {0xE8}, {}, &wine::not_utf8},
    {"\xdf", {0xDF}, {}, &wine::not_utf8},
    {"\xf6", {0xF6}, {}, &wine::not_utf8},
    {"\x80", {0x80}, {}, &wine::not_utf8},
    {"\xc0\x80", {0xC0, 0x80}, {}, &wine::not_utf8},
    {"\xed\xa0\x80", {0xED, 0xA0, 0x80}, {}, &wine::not_utf8},
    {"\xf4\x90\x80\x80", {0xF4, 0x90, 0x80, 0x80}, {}, &wine::not_utf8},
    // Sequences that stand for no key.
    {"\x1b[999~", {}, {}},
    {"\x1b[200~", {}, {}},
    {"\x1b[?1;2c", {}, {}, &wine::typed_out},
    {"\x1b[2 q", {}, {}, &wine::typed_out},
    {"\x1bOz", {}, {}, &wine::typed_out},
    {"\x1b]0;titolo\x07", {}, {}, &wine::typed_out},
    {"\x1b]0;titolo\x1b\\", {}, {}, &wine::typed_out},
    {"\x1b[[z", {}, {}, &wine::typed_out},
    // Input that ends in the middle of something, decided when nothing more comes.
    {"\x1b[", {'['}, {}},
    {"\x1bO", {'O'}, {}},
    {"\x1b]", {']'}, {}},
    // Alt with the keys whose ESC begins a control string: DCS, APC, PM and SOS.
    {"\x1bP", {'P'}, {}},
    {"\x1b_", {'_'}, {}},
    {"\x1b^", {'^'}, {}},
    {"\x1bX", {'X'}, {}},
    {"\x1b[1;5", {}, {}, &wine::unfinished},
    {"\x1b[[", {}, {}, &wine::unfinished},
    {"\x1b]0;tit", {}, {}, &wine::unfinished},
    {"\xc3", {0xC3}, {}, &wine::not_utf8},
    {"\xe2\x82", {'?'}, {}},
    // A control byte breaks a sequence off and is a key of its own.
    {"\x1b[1\x03", {0x03}, {}, &wine::signal_key},
    {"\x1b[\x1b[A", {'[', 0, 0x48}, {{vk_up, 0}}},
    {"\x1b[1;\x1b[B", {0, 0x50}, {{vk_down, 0}}, &wine::unfinished},
    {"\x1bO\r", {'O', 0x0D}, {}},
    {"\x1b]0\x1b[C", {0, 0x4D}, {{vk_right, 0}}, &wine::unfinished},
    // Several keys at once, as a paste or a fast typist sends them.
    {"ab\x1b[Ac", {'a', 'b', 0, 0x48, 'c'}, {{vk_up, 0}}},
    {"\x1b[A\x1b[A", {0, 0x48, 0, 0x48}, {{vk_up, 0}, {vk_up, 0}}},
};

} // namespace decode_cases
