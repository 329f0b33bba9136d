// Writes the decoder's table of cases as the fuzzer's first corpus, one file a case, each behind
// the byte that picks the terminal's erase key, family, Enter and keyboard protocol; and seeds of
// its generator of reports mixed with keys, one for each kind of terminal.
#include "DecodeCases.h"

#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    return 2;
  }
  int number = 0;
  for (const decode_cases::DecodeCase& c : decode_cases::DecodeCases) {
    std::ofstream file(std::string(argv[1]) + "/case-" + std::to_string(number++), std::ios::binary);
    file.put(static_cast<char>((c.kind.erase_character == 0x08 ? 1 : 0) |
                               (c.kind.family == TerminalFamily::rxvt ? 2 : 0) |
                               (c.kind.line_feed_is_enter ? 0 : 4) | (c.kind.keyboard_protocol ? 8 : 0)));
    file << c.bytes;
  }
  // Seeds of the generator of reports and strings mixed with keys: its bit, and the choices.
  unsigned seed = 1;
  for (int kind = 0; kind < 16; ++kind) {
    std::ofstream file(std::string(argv[1]) + "/generated-" + std::to_string(kind), std::ios::binary);
    file.put(static_cast<char>(16 | kind));
    for (int choice = 0; choice < 64; ++choice) {
      seed = seed * 1103515245u + 12345u;
      file.put(static_cast<char>(seed >> 16));
    }
  }
  return 0;
}
