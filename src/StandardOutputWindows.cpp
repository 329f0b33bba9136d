#include "StandardOutput.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Standard output is a text-mode stream: the C runtime turns each "\n" into CR LF.
const std::string_view line_end = "\n";

bool output_is_console() { return GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR; }
