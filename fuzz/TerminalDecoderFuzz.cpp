// Feeds the terminal decoder bytes, the way the console layer does, and checks what must hold for
// any input: no crash or undefined behaviour, progress on every answer, never more keys than bytes,
// every byte taken or still queued, and the same keys however the bytes are split into reads. The
// bytes are either arbitrary, or a generator's choices of terminal reports and strings mixed with
// keys: then the keys that come out are the keys put in, none lost or doubled, and reports alone
// make none.
#include "ChunkedDecode.h"
#include "ReportBytes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using decode_cases::bytes_of;
using decode_cases::ChunkedDecode;
using decode_cases::Key;
using decode_cases::normal_mouse_value;
using decode_cases::utf8_mouse_value;

std::vector<Key> checked_keys(std::span<const unsigned char> bytes, const std::vector<std::size_t>& cuts,
                              const TerminalKind& kind, const std::vector<std::size_t>& pauses = {}) {
  const ChunkedDecode decoded = decode_cases::decode_in_chunks(bytes, cuts, kind, pauses);
  if (!decoded.broken_promise.empty()) {
    std::fprintf(stderr, "broken promise: %s\n", decoded.broken_promise.c_str());
    std::abort();
  }
  return decoded.keys;
}

// The fuzzer's bytes read as choices; past their end every choice is the first.
struct Choices {
  std::span<const unsigned char> bytes;
  std::size_t at = 0;
};

unsigned choose(Choices& choices, unsigned count) {
  return choices.at < choices.bytes.size() ? choices.bytes[choices.at++] % count : 0;
}

// Keys, and whether what follows them must come a pause later: a key that is a prefix of longer
// sequences is known only by the time after it.
struct GeneratedKey {
  const char* bytes;
  bool pause_after;
};

constexpr GeneratedKey GeneratedKeys[] = {
    {"a", false},      {"Z", false},      {"\r", false},        {"\x7f", false},       {"\xc3\xa8", false},
    {"\x1b[A", false}, {"\x1bOP", false}, {"\x1b[1;5A", false}, {"\x1b[97;5u", false}, {"\x1b[15~", false},
    {"\x1bx", false},  {"\x1b", true},    {"\x1bP", true},      {"\x1b]", true},       {"\x1b_", true},
    {"\x1b^", true},   {"\x1bX", true},   {"\x1b[M", true},     {"\x1b[", true},
};

// A byte of a string's content: printable, or a control byte other than ESC (and than BEL, which
// ends an OSC string), or a byte of a UTF-8 character.
unsigned char content_byte(Choices& choices, bool osc) {
  const unsigned pick = choose(choices, 100);
  if (pick < 80) {
    return static_cast<unsigned char>(0x20 + pick % 95);
  }
  if (pick < 90) {
    const unsigned char control = static_cast<unsigned char>(pick % 32);
    return control == 0x1B || (osc && control == 0x07) ? ';' : control;
  }
  return static_cast<unsigned char>(0x80 + pick % 64);
}

std::string control_string(Choices& choices) {
  const char introducers[] = {'P', ']', '_', '^', 'X'};
  const char introducer = introducers[choose(choices, 5)];
  const bool osc = introducer == ']';
  std::string bytes = {'\x1b', introducer, static_cast<char>(0x20 + choose(choices, 95))};
  const unsigned length = choose(choices, 4) == 0 ? 300 + choose(choices, 250) * 4 : choose(choices, 40);
  for (unsigned i = 0; i < length; ++i) {
    bytes += static_cast<char>(content_byte(choices, osc));
  }
  return bytes + (osc && choose(choices, 2) == 0 ? "\x07" : "\x1b\\");
}

// A mouse report, and whether its bytes can be read in two encodings, so that what follows must come
// later, as a person's next key does.
std::string mouse_report(Choices& choices, bool& ambiguous) {
  const int buttons[] = {0, 1, 2, 3, 32, 35, 64, 65, 16, 8};
  const int button = buttons[choose(choices, 10)];
  const int column = 1 + static_cast<int>(choose(choices, 250));
  const int row = 1 + static_cast<int>(choose(choices, 250));
  ambiguous = false;
  switch (choose(choices, 4)) {
  case 0: {
    const std::string report =
        "\x1b[M" + normal_mouse_value(button) + normal_mouse_value(column) + normal_mouse_value(row);
    for (const char c : report) {
      ambiguous = ambiguous || static_cast<unsigned char>(c) >= 0x80;
    }
    return report;
  }
  case 1:
    return "\x1b[M" + utf8_mouse_value(button) + utf8_mouse_value(column) + utf8_mouse_value(row);
  case 2:
    return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" + std::to_string(row) +
           (choose(choices, 2) == 0 ? "M" : "m");
  default:
    return "\x1b[" + std::to_string(button + 32) + ";" + std::to_string(column) + ";" + std::to_string(row) +
           "M";
  }
}

// Answers in the CSI form, focus reports and a paste's brackets. A cursor position report is left
// out: CSI 1;5R is also xterm's Ctrl+F3, and only the question tells them apart.
const char* const Answers[] = {
    "\x1b[?62;22c", "\x1b[?0u", "\x1b[>1;4000;13c", "\x1b[?2004;2$y",
    "\x1b[I",       "\x1b[O",   "\x1b[200~",        "\x1b[201~",
};

// Reports, strings and keys as the choices say, and the pauses after those that need one; the keys
// put in, as each alone decodes.
struct Generated {
  std::string bytes;
  std::vector<std::size_t> pauses;
  std::vector<Key> keys;
};

Generated generate(Choices& choices, const TerminalKind& kind) {
  Generated generated;
  while (choices.at < choices.bytes.size() && generated.bytes.size() < 8192) {
    bool pause_after = false;
    switch (choose(choices, 4)) {
    case 0: {
      const GeneratedKey& key = GeneratedKeys[choose(choices, std::size(GeneratedKeys))];
      const std::string bytes = key.bytes;
      const auto keys = checked_keys(bytes_of(bytes), {}, kind);
      generated.keys.insert(generated.keys.end(), keys.begin(), keys.end());
      generated.bytes += bytes;
      pause_after = key.pause_after;
      break;
    }
    case 1:
      generated.bytes += control_string(choices);
      break;
    case 2:
      generated.bytes += mouse_report(choices, pause_after);
      break;
    default:
      generated.bytes += Answers[choose(choices, std::size(Answers))];
      break;
    }
    if (pause_after) {
      generated.pauses.push_back(generated.bytes.size());
    }
  }
  return generated;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the terminal's erase key, its family, its Enter, whether its keyboard
  // protocol is on, whether the rest is what was typed or the generator's choices, and where to split.
  if (size == 0) {
    return 0;
  }
  const TerminalKind kind{(data[0] & 1) != 0 ? static_cast<unsigned char>(0x08)
                                             : static_cast<unsigned char>(0x7F),
                          (data[0] & 2) != 0 ? TerminalFamily::rxvt : TerminalFamily::xterm,
                          (data[0] & 4) == 0, (data[0] & 8) != 0};
  unsigned seed = data[0];
  std::span<const unsigned char> bytes(data + 1, size - 1);
  std::vector<std::size_t> pauses;
  std::vector<Key> put_in;
  std::string generated_bytes;
  const bool generated = (data[0] & 16) != 0;
  if (generated) {
    Choices choices{bytes};
    Generated made = generate(choices, kind);
    generated_bytes = std::move(made.bytes);
    bytes = bytes_of(generated_bytes);
    pauses = std::move(made.pauses);
    put_in = std::move(made.keys);
  }

  const auto whole = checked_keys(bytes, {}, kind, pauses);
  if (generated && whole != put_in) {
    std::fprintf(stderr, "the keys among the reports are not the keys put in\n");
    std::abort();
  }

  std::vector<std::size_t> every_byte;
  std::vector<std::size_t> random_cuts;
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    every_byte.push_back(cut);
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 16) % 4 == 0) {
      random_cuts.push_back(cut);
    }
  }
  if (checked_keys(bytes, every_byte, kind, pauses) != whole ||
      checked_keys(bytes, random_cuts, kind, pauses) != whole) {
    std::fprintf(stderr, "other keys when split\n");
    std::abort();
  }
  return 0;
}
