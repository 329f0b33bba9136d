// The bytes of what terminals send that is no key, made for the tests and the fuzzer: mouse
// reports' values in the normal and UTF-8 encodings, and a clipboard's 4 KB answer.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace decode_cases {

inline std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// A value of a mouse report in the UTF-8 encoding (1005): 32 more than the value, as a character.
inline std::string utf8_mouse_value(int value) {
  const int code = value + 32;
  if (code < 0x80) {
    return std::string(1, static_cast<char>(code));
  }
  return {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
}

// A value in the normal encoding: 32 more than the value, as a byte; past what a byte holds, a
// terminal that reports there sends a byte that no value fits.
inline std::string normal_mouse_value(int value) {
  return std::string(1, static_cast<char>(value + 32 < 256 ? value + 32 : 0));
}

// 4 KB of a clipboard's content, as OSC 52 gives it back: base64, then the given end. No terminal
// of the real-terminal suite gives its clipboard to a program as it is set up there, so this answer
// is made in the form the others have.
inline std::string clipboard_answer(const char* end) {
  std::string content;
  const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < 4096; ++i) {
    content += alphabet[(i * 7 + i / 64) % 64];
  }
  return "\x1b]52;c;" + content + end;
}

} // namespace decode_cases
