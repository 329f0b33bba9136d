#include "terminal/TerminalDecoder.h"

#include "FindRow.h"
#include "console/ExtendedKeyTable.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>

namespace {

constexpr unsigned char escape = 0x1B;

// A CSI or SS3 sequence longer than this is no key: its bytes so far are dropped, and the rest is
// skipped as it comes, up to its final byte.
constexpr std::size_t longest_control_sequence = 64;
static_assert(longest_control_sequence + 1 < longest_undecided_input);

DecodeResult key(std::size_t consumed, std::uint16_t virtual_key, unsigned char character,
                 std::uint32_t control_state) {
  return {DecodeStatus::key, consumed, {true, true, virtual_key, character, control_state}};
}

DecodeResult skipped(std::size_t consumed) { return {DecodeStatus::skipped, consumed, {}}; }

// Bytes skipped whose sequence or string goes on after them. Where nothing more came in time and
// no byte is left, it ends here: its end never came.
DecodeResult skipped_open(std::size_t consumed, OpenInput open, std::size_t available, bool more_may_follow) {
  DecodeResult result = skipped(consumed);
  result.open = !more_may_follow && consumed == available ? OpenInput::none : open;
  return result;
}

DecodeResult incomplete() { return {}; }

// ESC in front of a key is how terminals send Alt with it.
DecodeResult with_alt(DecodeResult inner) {
  if (inner.status == DecodeStatus::incomplete) {
    return inner;
  }
  ++inner.consumed;
  inner.record.control_state |= alt_pressed;
  return inner;
}

// What a printable byte stands for is its character; the key that typed it is for the console's
// keyboard layout to know, and nothing reads it.
DecodeResult printable_key(unsigned char c) { return key(1, 0, c, 0); }

// The C0 control bytes are what the keyboard sends for Ctrl with a key, bar a few keys of their own.
DecodeResult control_key(unsigned char c, const TerminalKind& kind) {
  switch (c) {
  case 0x00:
    return key(1, vk_space, 0, ctrl_pressed);
  case 0x08:
    // ^H is Backspace itself on terminals that erase with it, elsewhere Ctrl+Backspace.
    return kind.erase_character == 0x08 ? key(1, vk_backspace, 0x08, 0)
                                        : key(1, vk_backspace, 0x7F, ctrl_pressed);
  case 0x09:
    return key(1, vk_tab, 0x09, 0);
  case 0x0A:
    return kind.line_feed_is_enter ? key(1, vk_enter, 0x0D, 0) : key(1, vk_enter, 0x0A, ctrl_pressed);
  case 0x0D:
    return key(1, vk_enter, 0x0D, 0);
  case 0x1C:
    return key(1, vk_backslash, c, ctrl_pressed);
  case 0x1D:
    return key(1, vk_right_bracket, c, ctrl_pressed);
  case 0x1E:
    return key(1, digit_key(6), c, ctrl_pressed | shift_pressed);
  case 0x1F:
    return key(1, vk_minus, c, ctrl_pressed | shift_pressed);
  case 0x7F:
    return key(1, vk_backspace, 0x08, 0);
  default:
    return key(1, letter_key(static_cast<char>('A' + c - 1)), c, ctrl_pressed);
  }
}

// One character of several bytes, given as its Latin-1 byte where it has one. A byte that cannot
// begin or continue UTF-8 is taken as a character of its own, as a Latin-1 terminal sends it.
DecodeResult utf8_key(std::span<const unsigned char> bytes, bool more_may_follow) {
  const unsigned char lead = bytes[0];
  std::size_t length = 0;
  std::uint32_t code_point = 0;
  // The range of the second byte excludes overlong forms, surrogates and code points past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return key(1, 0, lead, 0);
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) {
      if (more_may_follow) {
        return incomplete();
      }
      // A lead byte alone is a Latin-1 terminal's character; a character broken off is none of its.
      return i == 1 ? key(1, 0, lead, 0) : key(i, 0, '?', 0);
    }
    if (bytes[i] < low || bytes[i] > high) {
      return key(1, 0, lead, 0);
    }
    code_point = code_point << 6 | (bytes[i] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return key(length, 0, code_point <= 0xFF ? static_cast<unsigned char>(code_point) : '?', 0);
}

DecodeResult plain_key(std::span<const unsigned char> bytes, bool more_may_follow, const TerminalKind& kind) {
  const unsigned char c = bytes[0];
  if (c < 0x20 || c == 0x7F) {
    return control_key(c, kind);
  }
  if (c < 0x7F) {
    return printable_key(c);
  }
  return utf8_key(bytes, more_may_follow);
}

// xterm's modifier parameter: 1 plus a bit mask of Shift, Alt, Ctrl and Meta. A PC has no Meta key.
std::uint32_t modifier_state(int parameter) {
  if (parameter < 2) {
    return 0;
  }
  const int bits = parameter - 1;
  return ((bits & 1) != 0 ? shift_pressed : 0) | ((bits & 2) != 0 ? alt_pressed : 0) |
         ((bits & 4) != 0 ? ctrl_pressed : 0);
}

enum class ParseStatus { complete, incomplete, broken };

// The parameters and final byte of a CSI or SS3 sequence, as far as keys use them.
struct Sequence {
  ParseStatus status = ParseStatus::incomplete;
  std::size_t end = 0; // just past the final byte; where it broke off, for a broken one
  unsigned char final = 0;
  int parameters[3] = {0, 0, 0}; // the first number of each of the first three; 0 when absent
  // The modifiers' sub-parameter in the keyboard protocol of kitty and its followers: what the key
  // did, where the terminal was asked to tell (1 a press, 2 a repeat, 3 a release); 0 when absent.
  int event = 0;
  bool plain = true;     // nothing but digits, ';' and ':' before the final: a key's form
  bool too_long = false; // broken off at the length limit, its final byte still to come
};

constexpr int key_released = 3;

Sequence parse_sequence(std::span<const unsigned char> bytes) {
  Sequence sequence;
  std::size_t parameter = 0;
  // Sub-parameters follow a parameter after colons: the key's shifted and base codes after its own,
  // the event after the modifiers. A terminal sends them where a program asked for more than the
  // protocol's first flag, and any program on the terminal may have.
  std::size_t sub_parameter = 0;
  const std::size_t limit = std::min(bytes.size(), longest_control_sequence);
  for (std::size_t i = 2; i < limit; ++i) {
    const unsigned char c = bytes[i];
    if (c >= '0' && c <= '9') {
      // Large enough for any code point, and short of overflow.
      const auto add_digit = [c](int& number) { number = std::min(number * 10 + (c - '0'), 99999999); };
      if (sub_parameter == 0 && parameter < std::size(sequence.parameters)) {
        add_digit(sequence.parameters[parameter]);
      } else if (sub_parameter == 1 && parameter == 1) {
        add_digit(sequence.event);
      }
    } else if (c == ';') {
      ++parameter;
      sub_parameter = 0;
    } else if (c == ':') {
      ++sub_parameter;
    } else if ((c >= 0x40 && c <= 0x7E) || (c == '$' && sequence.plain)) {
      // rxvt ends its Shift forms with '$', which elsewhere is an intermediate byte.
      sequence.status = ParseStatus::complete;
      sequence.end = i + 1;
      sequence.final = c;
      return sequence;
    } else if (c >= 0x20 && c <= 0x3F) {
      // Private markers, sub-parameters and intermediate bytes: replies and settings, not keys.
      sequence.plain = false;
    } else {
      // A control byte cannot be inside a sequence: it is the start of the next key.
      sequence.status = ParseStatus::broken;
      sequence.end = i;
      return sequence;
    }
  }
  if (limit == longest_control_sequence) {
    sequence.status = ParseStatus::broken;
    sequence.end = limit;
    sequence.too_long = true;
  }
  return sequence;
}

std::uint16_t arrow_key(unsigned char final) {
  switch (final) {
  case 'A':
  case 'a':
    return vk_up;
  case 'B':
  case 'b':
    return vk_down;
  case 'C':
  case 'c':
    return vk_right;
  default:
    return vk_left;
  }
}

// The key of a final letter that CSI and SS3 share; 0 for none.
std::uint16_t lettered_key(unsigned char final) {
  if (final >= 'A' && final <= 'D') {
    return arrow_key(final);
  }
  if (final >= 'P' && final <= 'S') {
    return function_key(1 + (final - 'P'));
  }
  switch (final) {
  case 'H':
    return vk_home;
  case 'F':
    return vk_end;
  case 'E':
    return vk_clear;
  default:
    return 0;
  }
}

// The keys of "CSI n ~" and its rxvt variants, one number a line.
struct NumberedKey {
  int number;
  std::uint16_t virtual_key;
  std::uint32_t implied; // modifiers that the number itself stands for
};

constexpr NumberedKey NumberedKeys[] = {
    {1, vk_home, 0},
    {2, vk_insert, 0},
    {3, vk_delete, 0},
    {4, vk_end, 0},
    {5, vk_page_up, 0},
    {6, vk_page_down, 0},
    {7, vk_home, 0},
    {8, vk_end, 0},
    {11, function_key(1), 0},
    {12, function_key(2), 0},
    {13, function_key(3), 0},
    {14, function_key(4), 0},
    {15, function_key(5), 0},
    {17, function_key(6), 0},
    {18, function_key(7), 0},
    {19, function_key(8), 0},
    {20, function_key(9), 0},
    {21, function_key(10), 0},
    // rxvt sends Shift+F1 and Shift+F2 as these too: either way a function key, which gives two codes.
    {23, function_key(11), 0},
    {24, function_key(12), 0},
    // The codes of F13 to F20, which rxvt and the Linux console send for Shift+F3 to Shift+F10, as
    // their terminfo entries say (kf13 is CSI 25~).
    {25, function_key(3), shift_pressed},
    {26, function_key(4), shift_pressed},
    {28, function_key(5), shift_pressed},
    {29, function_key(6), shift_pressed},
    {31, function_key(7), shift_pressed},
    {32, function_key(8), shift_pressed},
    {33, function_key(9), shift_pressed},
    {34, function_key(10), shift_pressed},
    // kitty's keypad 5 (its Begin key) without Num Lock.
    {57427, vk_clear, 0},
};

// Where the xterm family means another key by the number: xterm's Menu key sends what is Shift+F6 in
// rxvt.
constexpr NumberedKey XtermNumberedKeys[] = {
    {29, vk_menu, 0},
};

const NumberedKey* numbered_key(int number, TerminalFamily family) {
  const NumberedKey* xterm =
      family == TerminalFamily::xterm ? find_row(XtermNumberedKeys, number, &NumberedKey::number) : nullptr;
  return xterm != nullptr ? xterm : find_row(NumberedKeys, number, &NumberedKey::number);
}

// The modifiers of rxvt's final bytes for a numbered key.
std::uint32_t rxvt_modifiers(unsigned char final) {
  switch (final) {
  case '$':
    return shift_pressed;
  case '^':
    return ctrl_pressed;
  default:
    return ctrl_pressed | shift_pressed;
  }
}

// The keypad's keys in application mode, and with Shift in rxvt: SS3 and the key's own letter.
struct KeypadKey {
  unsigned char final;
  unsigned char character;
};

constexpr KeypadKey KeypadKeys[] = {
    {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'},
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'},
    {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'}, {'X', '='}, {'M', '\r'},
};

// st's editing keys, which it sends as the sequences that edit a screen: a final byte and its one
// parameter (0 for none). Its F1 is SS3 P, so CSI P with no parameter is its Delete; its Shift+Insert
// is the reset form (l) of its Insert's CSI 4 h.
struct EditingKey {
  unsigned char final;
  unsigned char parameter;
  std::uint16_t virtual_key;
  std::uint32_t modifiers;
};

constexpr EditingKey StEditingKeys[] = {
    {'h', 4, vk_insert, 0},
    {'l', 4, vk_insert, shift_pressed},
    {'P', 0, vk_delete, 0},
    {'L', 0, vk_insert, ctrl_pressed},
    {'M', 0, vk_delete, ctrl_pressed},
    {'K', 2, vk_delete, shift_pressed},
    {'J', 2, vk_home, shift_pressed},
    {'K', 0, vk_end, shift_pressed},
    {'J', 0, vk_end, ctrl_pressed},
};

// A row is told by its final byte and its parameter together.
const EditingKey* st_editing_key(unsigned char final, int parameter) {
  return find_row(StEditingKeys, std::pair{static_cast<int>(final), parameter}, [](const EditingKey& key) {
    return std::pair{static_cast<int>(key.final), static_cast<int>(key.parameter)};
  });
}

// kitty's functional keys in the CSI u form: code points of the private use area, one a key, as its
// keyboard protocol numbers them. The media keys, F25 to F35, Hyper, Meta and the ISO level shifts
// have no key of the console's and stay skipped.
struct KittyKey {
  int code_point;
  std::uint16_t virtual_key;
};

constexpr KittyKey KittyKeys[] = {
    {57358, vk_caps_lock},
    {57359, vk_scroll_lock},
    {57360, vk_num_lock},
    {57361, vk_print_screen},
    {57362, vk_pause},
    {57363, vk_menu},
    {57376, function_key(13)},
    {57377, function_key(14)},
    {57378, function_key(15)},
    {57379, function_key(16)},
    {57380, function_key(17)},
    {57381, function_key(18)},
    {57382, function_key(19)},
    {57383, function_key(20)},
    {57384, function_key(21)},
    {57385, function_key(22)},
    {57386, function_key(23)},
    {57387, function_key(24)},
    {57399, keypad_digit_key(0)},
    {57400, keypad_digit_key(1)},
    {57401, keypad_digit_key(2)},
    {57402, keypad_digit_key(3)},
    {57403, keypad_digit_key(4)},
    {57404, keypad_digit_key(5)},
    {57405, keypad_digit_key(6)},
    {57406, keypad_digit_key(7)},
    {57407, keypad_digit_key(8)},
    {57408, keypad_digit_key(9)},
    {57409, vk_keypad_decimal},
    {57410, vk_keypad_divide},
    {57411, vk_keypad_multiply},
    {57412, vk_keypad_subtract},
    {57413, vk_keypad_add},
    {57414, vk_enter}, // the keypad's Enter: the console tells it only by a flag that nothing reads
    // The keypad's =, which a PC's keyboard lacks: the console knows the key of its character only.
    {57415, vk_equals},
    {57416, vk_keypad_separator},
    // The keypad without Num Lock: the cursor block's keys.
    {57417, vk_left},
    {57418, vk_right},
    {57419, vk_up},
    {57420, vk_down},
    {57421, vk_page_up},
    {57422, vk_page_down},
    {57423, vk_home},
    {57424, vk_end},
    {57425, vk_insert},
    {57426, vk_delete},
    {57427, vk_clear},
    {57441, vk_shift},
    {57442, vk_control},
    {57443, vk_alt},
    {57444, vk_left_windows},
    {57447, vk_shift},
    {57448, vk_control},
    {57449, vk_alt},
    {57450, vk_right_windows},
};

// The record the Windows console gives for a key that xterm's modifyOtherKeys or the CSI u form
// name by its character: the character the key gives with its modifiers, or, where the console
// gives none, no character and the key itself, for the key table to decide. Control characters
// that no key gives, private-use keys and what is no Unicode character stand for no key.
DecodeResult character_key(std::size_t consumed, int code_point, std::uint32_t modifiers) {
  const bool ctrl = (modifiers & ctrl_pressed) != 0;
  switch (code_point) {
  case 0x0D:
    return key(consumed, vk_enter, ctrl ? 0x0A : 0x0D, modifiers);
  case 0x09:
    return key(consumed, vk_tab, ctrl ? 0 : 0x09, modifiers);
  case 0x08:
  case 0x7F:
    return key(consumed, vk_backspace, ctrl ? 0x7F : 0x08, modifiers);
  case 0x1B:
    return key(consumed, vk_escape, 0x1B, modifiers);
  case ' ':
    return key(consumed, vk_space, ctrl ? 0 : ' ', modifiers);
  default:
    break;
  }
  if ((code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z')) {
    const auto capital = static_cast<char>(code_point & ~0x20);
    if (ctrl) {
      return key(consumed, letter_key(capital), static_cast<unsigned char>(capital & 0x1F), modifiers);
    }
    const bool shift = (modifiers & shift_pressed) != 0;
    return key(consumed, 0, static_cast<unsigned char>(shift ? capital : code_point), modifiers);
  }
  // With Ctrl a digit or punctuation key gives what the key table says, the shifted character
  // included: Ctrl+Shift+1 comes as Ctrl with '!', and is Ctrl with the 1 key.
  if (ctrl && code_point < 0x7F) {
    if (const std::uint16_t main_block = main_block_key(static_cast<char>(code_point)); main_block != 0) {
      return key(consumed, main_block, 0, modifiers);
    }
  }
  if ((code_point > 0x20 && code_point < 0x7F) || (code_point >= 0xA0 && code_point <= 0xFF)) {
    return key(consumed, 0, static_cast<unsigned char>(code_point), modifiers);
  }
  if (const KittyKey* kitty = find_row(KittyKeys, code_point, &KittyKey::code_point); kitty != nullptr) {
    return key(consumed, kitty->virtual_key, 0, modifiers);
  }
  const bool private_use = code_point >= 0xE000 && code_point <= 0xF8FF;
  const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (code_point > 0xFF && code_point <= 0x10FFFF && !private_use && !surrogate) {
    return key(consumed, 0, '?', modifiers); // no byte in Latin-1, as for UTF-8
  }
  return skipped(consumed);
}

DecodeResult pressed_csi_key(const Sequence& sequence, const TerminalKind& kind) {
  const std::size_t consumed = sequence.end;
  if (!sequence.plain) {
    return skipped(consumed);
  }
  const std::uint32_t modifiers = modifier_state(sequence.parameters[1]);
  const unsigned char final = sequence.final;
  if (final == 'Z') {
    return key(consumed, vk_tab, 0x09, shift_pressed | modifiers);
  }
  if (final == 'G') {
    return key(consumed, vk_clear, 0, modifiers);
  }
  if (final >= 'a' && final <= 'd') {
    return key(consumed, arrow_key(final), 0, shift_pressed);
  }
  if (const EditingKey* editing = st_editing_key(final, sequence.parameters[0]);
      editing != nullptr && sequence.parameters[1] == 0 && !kind.keyboard_protocol) {
    return key(consumed, editing->virtual_key, 0, editing->modifiers);
  }
  if (const std::uint16_t lettered = lettered_key(final); lettered != 0) {
    return key(consumed, lettered, 0, modifiers);
  }
  if (final == 'u') {
    return character_key(consumed, sequence.parameters[0], modifiers);
  }
  if (final == '~' && sequence.parameters[0] == 27) {
    // xterm's modifyOtherKeys: CSI 27 ; modifiers ; character ~
    return character_key(consumed, sequence.parameters[2], modifiers);
  }
  const NumberedKey* numbered = numbered_key(sequence.parameters[0], kind.family);
  if (numbered == nullptr) {
    return skipped(consumed);
  }
  switch (final) {
  case '~':
    return key(consumed, numbered->virtual_key, 0, numbered->implied | modifiers);
  case '$':
  case '^':
  case '@':
    return key(consumed, numbered->virtual_key, 0, numbered->implied | rxvt_modifiers(final));
  default:
    return skipped(consumed);
  }
}

// A key's release, which a terminal reports where a program asked it to, ends no wait: the reader
// takes key presses only.
DecodeResult csi_key(const Sequence& sequence, const TerminalKind& kind) {
  return sequence.event == key_released ? skipped(sequence.end) : pressed_csi_key(sequence, kind);
}

DecodeResult ss3_key(const Sequence& sequence) {
  const std::size_t consumed = sequence.end;
  if (!sequence.plain) {
    return skipped(consumed);
  }
  // Old xterms put the modifier as the only parameter.
  const int modifier = sequence.parameters[1] != 0 ? sequence.parameters[1] : sequence.parameters[0];
  if (sequence.final >= 'a' && sequence.final <= 'd') {
    return key(consumed, arrow_key(sequence.final), 0, ctrl_pressed);
  }
  if (const std::uint16_t lettered = lettered_key(sequence.final); lettered != 0) {
    return key(consumed, lettered, 0, modifier_state(modifier));
  }
  if (const KeypadKey* keypad = find_row(KeypadKeys, sequence.final, &KeypadKey::final); keypad != nullptr) {
    return keypad->character == '\r' ? key(consumed, vk_enter, 0x0D, modifier_state(modifier))
                                     : key(consumed, 0, keypad->character, modifier_state(modifier));
  }
  return skipped(consumed);
}

// A value of a mouse report in the UTF-8 encoding, at `end`, which it moves past the value where it
// reads one: a byte of 32 to 127, or a character of two bytes.
enum class Utf8Value { read, unfinished, not_utf8 };

Utf8Value read_utf8_value(std::span<const unsigned char> bytes, std::size_t& end) {
  if (end == bytes.size()) {
    return Utf8Value::unfinished;
  }
  const unsigned char c = bytes[end];
  if (c >= 0x20 && c < 0x80) {
    ++end;
    return Utf8Value::read;
  }
  const bool lead = c >= 0xC2 && c <= 0xDF;
  if (lead && end + 1 == bytes.size()) {
    return Utf8Value::unfinished;
  }
  if (lead && bytes[end + 1] >= 0x80 && bytes[end + 1] <= 0xBF) {
    end += 2;
    return Utf8Value::read;
  }
  return Utf8Value::not_utf8;
}

// A mouse report in the normal encoding, CSI M and three bytes (the button, the column and the row,
// each 32 more than its value), or in the UTF-8 one (1005), where a value past 95 is a character of
// two bytes. A terminal writes a report at once, and only its bytes tell the encoding: they are read
// as UTF-8 where they can be, since a normal report's bytes make a character only at a column past
// 161 and a row past 95, while a UTF-8 report read as normal would leave a byte that is taken for a
// key. Where the bytes wait for a character that does not come in time, the report was a normal
// one. CSI M with nothing after it in time, or a control byte, is st's Ctrl+Delete: a report's
// button byte is never below 32.
DecodeResult mouse_report(std::span<const unsigned char> bytes, bool more_may_follow,
                          const TerminalKind& kind) {
  constexpr std::size_t start = 3;
  constexpr std::size_t normal_end = start + 3;
  if (bytes.size() == start && more_may_follow) {
    return incomplete();
  }
  if (bytes.size() == start || bytes[start] < 0x20) {
    return csi_key(parse_sequence(bytes.first(start)), kind);
  }
  Utf8Value utf8 = Utf8Value::read;
  std::size_t end = start;
  for (int value = 0; value < 3 && utf8 == Utf8Value::read; ++value) {
    utf8 = read_utf8_value(bytes, end);
  }
  if (utf8 == Utf8Value::read) {
    return skipped(end);
  }
  if (utf8 == Utf8Value::unfinished && more_may_follow) {
    return incomplete();
  }
  if (bytes.size() >= normal_end) {
    return skipped(normal_end);
  }
  // A report broken off: dropped whole, as any unfinished sequence is.
  return more_may_follow ? incomplete() : skipped(bytes.size());
}

// The rest of a control sequence past its length limit: its parameters and intermediate bytes up
// to its final byte, which ends it. A control byte breaks it off, and begins the next key.
DecodeResult sequence_rest(std::span<const unsigned char> bytes, bool more_may_follow,
                           const TerminalKind& kind) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = bytes[i];
    if (c >= 0x40 && c <= 0x7E) {
      return skipped(i + 1);
    }
    if (c < 0x20 || c > 0x7E) {
      return i > 0 ? skipped(i) : decode_terminal_bytes(bytes, more_may_follow, kind);
    }
  }
  return skipped_open(bytes.size(), OpenInput::sequence, bytes.size(), more_may_follow);
}

// ESC [ or ESC O, then a sequence; "ESC [" or "ESC O" on their own are Alt with that key.
DecodeResult control_sequence_key(std::span<const unsigned char> bytes, bool more_may_follow,
                                  const TerminalKind& kind) {
  const bool csi = bytes[1] == '[';
  if (csi && bytes.size() > 2 && bytes[2] == '[') {
    // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
    if (bytes.size() == 3) {
      return more_may_follow ? incomplete() : skipped(3);
    }
    const unsigned char final = bytes[3];
    if (final >= 'A' && final <= 'E') {
      return key(4, function_key(1 + (final - 'A')), 0, 0);
    }
    return final >= 0x40 && final <= 0x7E ? skipped(4) : skipped(3);
  }
  if (csi && bytes.size() > 2 && bytes[2] == 'M') {
    return mouse_report(bytes, more_may_follow, kind);
  }
  const Sequence sequence = parse_sequence(bytes);
  switch (sequence.status) {
  case ParseStatus::complete:
    return csi ? csi_key(sequence, kind) : ss3_key(sequence);
  case ParseStatus::broken:
    if (sequence.too_long) {
      return skipped_open(sequence.end, OpenInput::sequence, bytes.size(), more_may_follow);
    }
    return sequence.end == 2 ? with_alt(printable_key(bytes[1])) : skipped(sequence.end);
  case ParseStatus::incomplete:
    break;
  }
  if (more_may_follow) {
    return incomplete();
  }
  // Nothing more came in time: an unfinished sequence is dropped whole, never typed out as keys.
  return bytes.size() == 2 ? with_alt(printable_key(bytes[1])) : skipped(bytes.size());
}

// The second bytes of ESC that begin a control string: DCS (P), OSC (]), APC (_), PM (^) and SOS
// (X). Their 8-bit forms are left alone: in UTF-8 those bytes are parts of characters.
bool is_string_introducer(unsigned char c) {
  return c == 'P' || c == ']' || c == '_' || c == '^' || c == 'X';
}

// The rest of a control string from its byte at `from`: whatever its content, it ends at ST (ESC \)
// or, for OSC, at BEL, and is skipped as it streams, so that no buffer's length ever cuts it into
// keys. Another sequence's ESC breaks it off, as a terminal does, and begins the next key.
DecodeResult string_rest(std::span<const unsigned char> bytes, std::size_t from, bool more_may_follow,
                         const TerminalKind& kind, OpenInput within) {
  for (std::size_t i = from; i < bytes.size(); ++i) {
    if (bytes[i] == 0x07 && within == OpenInput::osc) {
      return skipped(i + 1);
    }
    if (bytes[i] != escape) {
      continue;
    }
    if (i + 1 < bytes.size()) {
      if (bytes[i + 1] == '\\') {
        return skipped(i + 2);
      }
      return i > 0 ? skipped(i) : decode_terminal_bytes(bytes, more_may_follow, kind);
    }
    // An ESC last: ST's first byte, perhaps, and kept for the bytes that follow.
    if (i > 0) {
      return skipped_open(i, within, bytes.size(), more_may_follow);
    }
    return more_may_follow ? incomplete() : skipped(1);
  }
  return skipped_open(bytes.size(), within, bytes.size(), more_may_follow);
}

// ESC and a string's introducer. On their own, or before a byte that no string begins with, they
// are Alt with the introducer's key, as a legacy terminal sends Alt+P, Alt+], Alt+_, Alt+^ and
// Alt+X: what follows within the time a sequence takes tells them apart, as for ESC [.
DecodeResult control_string(std::span<const unsigned char> bytes, bool more_may_follow,
                            const TerminalKind& kind) {
  if (bytes.size() == 2) {
    return more_may_follow ? incomplete() : with_alt(printable_key(bytes[1]));
  }
  if (bytes[2] < 0x20 || bytes[2] > 0x7E) {
    return with_alt(printable_key(bytes[1]));
  }
  return string_rest(bytes, 2, more_may_follow, kind, bytes[1] == ']' ? OpenInput::osc : OpenInput::string);
}

// CSI with a private marker first: the form of a terminal's answers to the program's questions.
bool is_answer_form(std::span<const unsigned char> bytes) {
  return bytes.size() > 2 && bytes[0] == escape && bytes[1] == '[' && (bytes[2] == '?' || bytes[2] == '>');
}

// The forms of what a terminal answers and reports, never a key's: its answers, SGR's mouse reports
// (CSI <), the normal and UTF-8 ones (CSI M and a byte of 32 or more), and control strings.
bool is_report_form(std::span<const unsigned char> bytes) {
  if (bytes.size() < 3 || bytes[0] != escape) {
    return false;
  }
  if (bytes[1] == '[') {
    return is_answer_form(bytes) || bytes[2] == '<' ||
           (bytes[2] == 'M' && bytes.size() > 3 && bytes[3] >= 0x20);
  }
  return is_string_introducer(bytes[1]) && bytes[2] >= 0x20 && bytes[2] <= 0x7E;
}

DecodeResult escape_key(std::span<const unsigned char> bytes, bool more_may_follow, const TerminalKind& kind,
                        bool alt_allowed) {
  if (bytes.size() == 1) {
    return more_may_follow ? incomplete() : key(1, vk_escape, escape, 0);
  }
  const unsigned char next = bytes[1];
  if (next == '[' || next == 'O') {
    return control_sequence_key(bytes, more_may_follow, kind);
  }
  if (is_string_introducer(next)) {
    return control_string(bytes, more_may_follow, kind);
  }
  // Only one ESC makes Alt: after "ESC ESC" a third ESC is a key of its own.
  if (!alt_allowed) {
    return key(1, vk_escape, escape, 0);
  }
  if (next == escape) {
    const DecodeResult inner = escape_key(bytes.subspan(1), more_may_follow, kind, false);
    // A terminal's answer or report is no key, so nothing is Alt with it: the ESC before it is Esc.
    if (inner.status == DecodeStatus::skipped && is_report_form(bytes.subspan(1))) {
      return key(1, vk_escape, escape, 0);
    }
    return with_alt(inner);
  }
  return with_alt(plain_key(bytes.subspan(1), more_may_follow, kind));
}

} // namespace

TerminalFamily terminal_family(const char* terminal_type) {
  const std::string_view type = terminal_type != nullptr ? terminal_type : "";
  return type.starts_with("rxvt") || type.starts_with("linux") ? TerminalFamily::rxvt : TerminalFamily::xterm;
}

DecodeResult decode_terminal_bytes(std::span<const unsigned char> bytes, bool more_may_follow,
                                   const TerminalKind& kind, OpenInput within) {
  if (bytes.empty()) {
    return incomplete();
  }
  switch (within) {
  case OpenInput::sequence:
    return sequence_rest(bytes, more_may_follow, kind);
  case OpenInput::string:
  case OpenInput::osc:
    return string_rest(bytes, 0, more_may_follow, kind, within);
  case OpenInput::none:
    break;
  }
  if (bytes[0] == escape) {
    return escape_key(bytes, more_may_follow, kind, true);
  }
  return plain_key(bytes, more_may_follow, kind);
}

TerminalAnswer terminal_answer(std::span<const unsigned char> bytes) {
  if (bytes.size() < 4 || !is_answer_form(bytes) || bytes[2] != '?') {
    return TerminalAnswer::none;
  }
  const std::span<const unsigned char> parameters = bytes.subspan(3, bytes.size() - 4);
  const auto only_digits_and = [&](bool semicolons) {
    return std::all_of(parameters.begin(), parameters.end(),
                       [&](unsigned char c) { return (c >= '0' && c <= '9') || (semicolons && c == ';'); });
  };
  switch (bytes.back()) {
  case 'u':
    return !parameters.empty() && only_digits_and(false) ? TerminalAnswer::keyboard_flags
                                                         : TerminalAnswer::none;
  case 'c':
    return only_digits_and(true) ? TerminalAnswer::device_attributes : TerminalAnswer::none;
  default:
    return TerminalAnswer::none;
  }
}
