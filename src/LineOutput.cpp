#include "LineOutput.h"

#include "StandardOutput.h"

#include <cerrno>
#include <cstring>
#include <iostream>

namespace {

// The first failure, kept until exit: a buffered stream may fail long after the text was written.
bool output_failed = false;
int failure_errno = 0;

void note_failure() {
  if (std::cout.good()) {
    return;
  }
  if (!output_failed) {
    output_failed = true;
    failure_errno = errno;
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
  std::cerr << "cronometro: errore di scrittura su standard output: "
            << (failure_errno != 0 ? std::strerror(failure_errno) : "errore sconosciuto") << '\n';
  return 1;
}
