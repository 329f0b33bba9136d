// What the tests ask of a process that only some systems tell: Linux's /proc answers exactly; other
// systems get what POSIX's ps tells, or nothing, and the tests that need more skip. One source file
// per kind of system, picked by CMake.
#pragma once

#include <sys/types.h>

// Whether the answers below are exact (Linux's /proc); elsewhere they are ps's, or none.
bool process_probe_exact();

// The state letter of the process: R, S, T (stopped), ...; 0 when there is no such process.
char process_state(pid_t pid);

// Whether the process sleeps in a read of a pseudo-terminal, or in a wait for its terminal to be
// readable (a poll of one descriptor, a select): a key wait, where the terminal's mode cannot tell
// one, since it stays raw from the first wait to the last. Where only ps can tell, a process asleep.
bool reading_terminal(pid_t pid);

// The CPU time the process has used, in clock ticks; -1 where the system does not tell.
long cpu_ticks(pid_t pid);
