#include "StandardOutput.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Standard output is a text-mode stream: the C runtime turns each "\n" into CR LF.
const std::string_view line_end = "\n";

// Nothing to do: this C runtime has no line buffering (_IOLBF means full buffering), so a failed
// write always fails the flush that ends its line.
void prepare_standard_output() {}

bool output_is_console() { return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR; }
