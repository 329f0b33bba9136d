#include "LineOutput.h"

#include "StandardOutput.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// The first failure, kept until exit: a buffered stream may fail long after the text was written.
bool output_failed = false;
int failure_errno = 0;

// What a write to standard output can run into, in the same plain ASCII on every system, whatever
// its C library would say (musl's "I/O error", a Windows runtime's localised text).
struct WriteError {
  int error;
  const char* text;
};

constexpr WriteError WriteErrors[] = {
    {EPIPE, "Broken pipe"},         {ENOSPC, "No space left on device"}, {EFBIG, "File too large"},
    {EBADF, "Bad file descriptor"}, {EIO, "Input/output error"},         {EACCES, "Permission denied"},
    {EINVAL, "Invalid argument"},
};

std::string failure_text() {
  for (const WriteError& known : WriteErrors) {
    if (known.error == failure_errno) {
      return known.text;
    }
  }
  return failure_errno != 0 ? std::strerror(failure_errno) : "errore sconosciuto";
}

void note_failure() {
  if (std::cout.good()) {
    return;
  }
  if (!output_failed) {
    output_failed = true;
    failure_errno = errno != 0 ? output_failure_errno(errno) : 0;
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
  if (!output_failed && output_device_lost()) {
    output_failed = true;
    failure_errno = EIO;
  }
  if (!output_failed) {
    return run_status;
  }
  std::cerr << "cronometro: errore di scrittura su standard output: " << failure_text() << '\n';
  return 1;
}
