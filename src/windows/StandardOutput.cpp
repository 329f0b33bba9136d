#include "StandardOutput.h"

#include <cerrno>
#include <cstdlib>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Standard output is a text-mode stream: the C runtime turns each "\n" into CR LF.
const std::string_view line_end = "\n";

// Nothing to do: this C runtime has no line buffering (_IOLBF means full buffering), so a failed
// write always fails the flush that ends its line.
void prepare_standard_output() {}

bool output_is_console() { return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR; }

// The C runtime makes a pipe whose reader went away, and a device that fails, EINVAL, which says
// nothing of either; the system's own error, which the runtime keeps beside errno, tells.
int output_failure_errno(int c_errno) {
  switch (_doserrno) {
  case ERROR_BROKEN_PIPE:
  case ERROR_NO_DATA:
  case ERROR_PIPE_NOT_CONNECTED:
    return EPIPE;
  case ERROR_NOT_READY: // a terminal that hung up, as Wine says it
  case ERROR_IO_DEVICE:
    return EIO;
  default:
    return c_errno;
  }
}

// A console that goes away ends the process (the control handler's close event).
bool output_device_lost() { return false; }
