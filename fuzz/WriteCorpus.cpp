// Writes the decoder's table of cases as the fuzzer's first corpus, one file a case, each behind
// the byte that picks the erase key and the terminal's family.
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
    file.put(static_cast<char>((c.erase == 0x08 ? 1 : 0) | (c.family == TerminalFamily::rxvt ? 2 : 0)));
    file << c.bytes;
  }
  return 0;
}
