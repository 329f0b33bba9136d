#include "StandardOutput.h"

#include "Terminal.h"

#include <cstdio>
#include <unistd.h>

// A POSIX stream passes "\n" through unchanged, so the CR is written by hand.
const std::string_view line_end = "\r\n";

// On a terminal the C library buffers by the line and writes each line out as its line feed goes in:
// a write that fails there is kept to the C stream and never reaches the C++ one. Fully buffered,
// the flush at each line end is the only write, and its failure comes back to the stream.
// Refused, it leaves the stream as it was: the text still gets out.
void prepare_standard_output() { (void)std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ); }

bool output_is_console() { return isatty(STDOUT_FILENO) == 1; }

int output_failure_errno(int c_errno) { return c_errno; }

bool output_device_lost() { return keys_terminal_hung_up() && keys_terminal_is_standard_output(); }
