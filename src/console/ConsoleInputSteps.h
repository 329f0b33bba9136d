// A seam of the POSIX console layer: the steps of a wait, at each of which a test can send the
// process a signal. The program never sets the hook.
#pragma once

enum class ConsoleStep {
  before_save,
  after_save,
  before_set,
  after_set,
  before_read,
  after_read,
  restore_begun, // the handled signals are held off
  mode_restored, // still held off
  restore_ended, // let through again
};

inline constexpr int console_step_count = 9;

extern void (*console_step_hook)(ConsoleStep step);
