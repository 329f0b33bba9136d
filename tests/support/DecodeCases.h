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

inline constexpr std::uint32_t S = shift_pressed;
inline constexpr std::uint32_t A = left_alt_pressed;
inline constexpr std::uint32_t C = left_ctrl_pressed;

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

struct DecodeCase {
  std::string bytes;
  std::vector<Key> keys;
  unsigned char erase = 0x7F;
};

inline const DecodeCase DecodeCases[] = {
    // Printable ASCII, by its US-layout key.
    {"a", {{0x41, 'a', 0}}},
    {"Z", {{0x5A, 'Z', S}}},
    {"5", {{0x35, '5', 0}}},
    {" ", {{0x20, ' ', 0}}},
    {"!", {{0x31, '!', S}}},
    {")", {{0x30, ')', S}}},
    {"\\", {{0xDC, '\\', 0}}},
    {"?", {{0xBF, '?', S}}},
    {"~", {{0xC0, '~', S}}},
    {"\"", {{0xDE, '"', S}}},
    // Control bytes.
    {"\r", {{0x0D, 0x0D, 0}}},
    {"\n", {{0x0D, 0x0A, C}}},
    {"\t", {{0x09, 0x09, 0}}},
    {"\x7f", {{0x08, 0x08, 0}}},
    {"\x08", {{0x08, 0x7F, C}}},
    {"\x08", {{0x08, 0x08, 0}}, 0x08},
    {"\x03", {{0x43, 0x03, C}}},
    {"\x01", {{0x41, 0x01, C}}},
    {"\x1a", {{0x5A, 0x1A, C}}},
    {std::string(1, '\0'), {{0x20, 0, C}}},
    {"\x1c", {{0xDC, 0x1C, C}}},
    {"\x1d", {{0xDD, 0x1D, C}}},
    {"\x1e", {{0x36, 0x1E, C | S}}},
    {"\x1f", {{0xBD, 0x1F, C | S}}},
    // Esc, and ESC before a key for Alt.
    {"\x1b", {{0x1B, 0x1B, 0}}},
    {"\x1b"
     "a",
     {{0x41, 'a', A}}},
    {"\x1b"
     "A",
     {{0x41, 'A', S | A}}},
    {"\x1b\r", {{0x0D, 0x0D, A}}},
    {"\x1b\x7f", {{0x08, 0x08, A}}},
    {"\x1b\x1b", {{0x1B, 0x1B, A}}},
    {"\x1b\x1b\x1b", {{0x1B, 0x1B, A}, {0x1B, 0x1B, 0}}},
    {"\x1b\x1b[A", {{0x26, 0, A}}},
    {"\x1b\xc3\xa8", {{0, 0xE8, A}}},
    // The cursor block.
    {"\x1b[A", {{0x26, 0, 0}}},
    {"\x1b[B", {{0x28, 0, 0}}},
    {"\x1b[C", {{0x27, 0, 0}}},
    {"\x1b[D", {{0x25, 0, 0}}},
    {"\x1bOA", {{0x26, 0, 0}}},
    {"\x1bOD", {{0x25, 0, 0}}},
    {"\x1b[H", {{0x24, 0, 0}}},
    {"\x1b[F", {{0x23, 0, 0}}},
    {"\x1bOH", {{0x24, 0, 0}}},
    {"\x1bOF", {{0x23, 0, 0}}},
    {"\x1b[1~", {{0x24, 0, 0}}},
    {"\x1b[7~", {{0x24, 0, 0}}},
    {"\x1b[4~", {{0x23, 0, 0}}},
    {"\x1b[8~", {{0x23, 0, 0}}},
    {"\x1b[2~", {{0x2D, 0, 0}}},
    {"\x1b[3~", {{0x2E, 0, 0}}},
    {"\x1b[5~", {{0x21, 0, 0}}},
    {"\x1b[6~", {{0x22, 0, 0}}},
    // Function keys.
    {"\x1bOP", {{0x70, 0, 0}}},
    {"\x1bOS", {{0x73, 0, 0}}},
    {"\x1b[11~", {{0x70, 0, 0}}},
    {"\x1b[14~", {{0x73, 0, 0}}},
    {"\x1b[[A", {{0x70, 0, 0}}},
    {"\x1b[[E", {{0x74, 0, 0}}},
    {"\x1b[15~", {{0x74, 0, 0}}},
    {"\x1b[17~", {{0x75, 0, 0}}},
    {"\x1b[21~", {{0x79, 0, 0}}},
    {"\x1b[23~", {{0x7A, 0, 0}}},
    {"\x1b[24~", {{0x7B, 0, 0}}},
    {"\x1b[Z", {{0x09, 0x09, S}}},
    // Keypad 5 without Num Lock: a key the table does not know.
    {"\x1b[E", {{0x0C, 0, 0}}},
    {"\x1b[G", {{0x0C, 0, 0}}},
    {"\x1bOE", {{0x0C, 0, 0}}},
    // xterm's modifier parameter.
    {"\x1b[1;2A", {{0x26, 0, S}}},
    {"\x1b[1;3A", {{0x26, 0, A}}},
    {"\x1b[1;5A", {{0x26, 0, C}}},
    {"\x1b[1;8D", {{0x25, 0, S | A | C}}},
    {"\x1b[1;9A", {{0x26, 0, 0}}},
    {"\x1b[5;5~", {{0x21, 0, C}}},
    {"\x1b[15;3~", {{0x74, 0, A}}},
    {"\x1b[1;2P", {{0x70, 0, S}}},
    {"\x1b[1;6H", {{0x24, 0, S | C}}},
    // rxvt's forms.
    {"\x1b[a", {{0x26, 0, S}}},
    {"\x1b[d", {{0x25, 0, S}}},
    {"\x1bOa", {{0x26, 0, C}}},
    {"\x1bOc", {{0x27, 0, C}}},
    {"\x1b[5$", {{0x21, 0, S}}},
    {"\x1b[5^", {{0x21, 0, C}}},
    {"\x1b[5@", {{0x21, 0, C | S}}},
    {"\x1b[11^", {{0x70, 0, C}}},
    // UTF-8: one character, in Latin-1 where it has a byte there.
    {"\xc3\xa8", {{0, 0xE8, 0}}},
    {"\xc3\xbf", {{0, 0xFF, 0}}},
    {"\xc2\x80", {{0, 0x80, 0}}},
    {"\xe2\x82\xac", {{0, '?', 0}}},
    {"\xf0\x9f\x98\x80", {{0, '?', 0}}},
    {"\xc3\xa8\xc3\xa0", {{0, 0xE8, 0}, {0, 0xE0, 0}}},
    // Bytes that are not UTF-8 are characters by themselves.
    {"\xe8"
     "a",
     {{0, 0xE8, 0}, {0x41, 'a', 0}}},
    {"\xff", {{0, 0xFF, 0}}},
    {"\x80", {{0, 0x80, 0}}},
    {"\xc0\x80", {{0, 0xC0, 0}, {0, 0x80, 0}}},
    {"\xed\xa0\x80", {{0, 0xED, 0}, {0, 0xA0, 0}, {0, 0x80, 0}}},
    {"\xf4\x90\x80\x80", {{0, 0xF4, 0}, {0, 0x90, 0}, {0, 0x80, 0}, {0, 0x80, 0}}},
    // Sequences that stand for no key.
    {"\x1b[999~", {}},
    {"\x1b[200~", {}},
    {"\x1b[?1;2c", {}},
    {"\x1b[2 q", {}},
    {"\x1bOx", {}},
    {"\x1b]0;titolo\x07", {}},
    {"\x1b]0;titolo\x1b\\", {}},
    {"\x1b[[z", {}},
    // Input that ends in the middle of something, decided when nothing more comes.
    {"\x1b[", {{0xDB, '[', A}}},
    {"\x1bO", {{0x4F, 'O', S | A}}},
    {"\x1b]", {{0xDD, ']', A}}},
    {"\x1b[1;5", {}},
    {"\x1b[[", {}},
    {"\x1b]0;tit", {}},
    {"\xc3", {{0, '?', 0}}},
    {"\xe2\x82", {{0, '?', 0}}},
    // A control byte breaks a sequence off and is a key of its own.
    {"\x1b[1\x03", {{0x43, 0x03, C}}},
    {"\x1b[\x1b[A", {{0xDB, '[', A}, {0x26, 0, 0}}},
    {"\x1b[1;\x1b[B", {{0x28, 0, 0}}},
    {"\x1bO\r", {{0x4F, 'O', S | A}, {0x0D, 0x0D, 0}}},
    {"\x1b]0\x1b[C", {{0x27, 0, 0}}},
    // Several keys at once, as a paste or a fast typist sends them.
    {"ab\x1b[Ac", {{0x41, 'a', 0}, {0x42, 'b', 0}, {0x26, 0, 0}, {0x43, 'c', 0}}},
    {"\x1b[A\x1b[A", {{0x26, 0, 0}, {0x26, 0, 0}}},
};

} // namespace decode_cases
