#include "LineOutput.h"

#include "StandardOutput.h"

#include <cerrno>
#include <iostream>

namespace {

// The first failure, kept until exit: a buffered stream may fail long after the text was written.
bool output_failed = false;
std::string failure_text;

void note_failure() {
  if (std::cout.good()) {
    return;
  }
  if (!output_failed) {
    output_failed = true;
    failure_text = errno != 0 ? output_failure_text(errno) : "errore sconosciuto";
  }
  // A console that refused one write may take the next; a file or pipe that failed stays failed.
  if (output_is_console()) {
    std::cout.clear();
  }
}

} // namespace

void write_text(std::string_view text) {
  std::cout << text;
  note_failure();
}

void end_line() {
  std::cout << line_end;
  std::cout.flush();
  note_failure();
}

int exit_status_after_output(int run_status) {
  std::cout.flush();
  note_failure();
  if (!output_failed) {
    return run_status;
  }
  std::cerr << "cronometro: errore di scrittura su standard output: " << failure_text << '\n';
  return 1;
}
