// What the run needs to know of standard output on this platform. One source file per platform.
#pragma once

#include <string_view>

// What the run writes to end a line, so that the bytes reaching the output are CR LF on every
// platform. The one place that knows how each platform's stream treats a line feed.
extern const std::string_view line_end;

// Start-up: makes standard output ready, before anything is written.
void prepare_standard_output();

// Whether standard output is a terminal or console, where a failed write does not stop later text.
bool output_is_console();

// What went wrong with a write that just failed, as an errno: c_errno is the one that the write left,
// not 0, which the platform may know better.
int output_failure_errno(int c_errno);

// Whether standard output's device went away after its last write: a terminal that hung up at a
// wait. The run's text may never have been seen, so the exit status says so.
bool output_device_lost();
