// The run's text on standard output, and whether all of it got there.
#pragma once

#include <string_view>

// Writes text as it stands, with nothing around it.
void write_text(std::string_view text);

// Ends the line and flushes, so that everything written so far is on screen before the next wait.
void end_line();

// The exit status once the output is complete: the run's own status, or 1 after telling standard
// error why some output never reached standard output.
int finish_output(int status);
