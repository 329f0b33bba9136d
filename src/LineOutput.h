// The run's text on standard output, and whether all of it got there.
#pragma once

#include <string_view>

// Writes text as it stands, with nothing around it.
void write_text(std::string_view text);

// Ends the line and flushes, so that everything written so far is on screen before the next wait.
void end_line();

// Flushes what is left and gives the exit status: the run's own status, or 1 after telling standard
// error why some output never reached standard output.
int exit_status_after_output(int run_status);
