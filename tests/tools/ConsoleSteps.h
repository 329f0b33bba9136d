// The steps of a key wait on a POSIX terminal, as the system calls of the console layer show them,
// at each of which the tests of the terminal's mode under signals send a signal
// (ConsoleStepSignal.cpp). In the order a wait takes them.
#pragma once

#include <iterator>

inline constexpr const char* ConsoleSteps[] = {
    "before_save",      // before the tcgetattr that saves the mode
    "after_save",       // after it
    "before_set",       // before the tcsetattr of raw mode
    "after_set",        // after it
    "before_poll",      // before the first sleep until the terminal is readable
    "before_read",      // before the first read of the terminal
    "after_read",       // after it
    "before_set_again", // before the look at the mode that a later wait makes to set raw mode again
    "restore_begun",    // after the sigprocmask that holds the handled signals off
    "mode_restored",    // after the tcsetattr of the saved mode, still held off
    "restore_ended",    // after the sigprocmask that lets them through again
};

inline constexpr int console_step_count = static_cast<int>(std::size(ConsoleSteps));
