#include "StandardOutput.h"

#include <unistd.h>

// A POSIX stream passes "\n" through unchanged, so the CR is written by hand.
const std::string_view line_end = "\r\n";

bool output_is_console() { return isatty(STDOUT_FILENO) == 1; }
