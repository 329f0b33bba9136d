// The stopwatch: two key presses, the seconds between them, one more key to leave the result on
// screen.
#pragma once

// Runs the whole exchange once and returns the exit status, 0.
int run_stopwatch();
