// Whose a mode read from the terminal is, told in one place for every look the run takes: at the
// first wait, at each set of raw mode, before a read while answers may come, at the end and in the
// signal handlers. Pure: the caller reads the mode and says whether a process lives.
#pragma once

#include <sys/types.h>
#include <termios.h>

enum class ModeOwner {
  // Line editing or echo: the mode a shell gives a job in the foreground, never one that a program
  // reads keys in. The run sets its raw mode over it.
  shell,
  // This run's raw mode, by its mark and the flags it set.
  this_run,
  // The raw mode of another run that still lives, by its mark: that run reads the terminal.
  another_run,
  // Any other mode that reads keys as they come: the user's own (stty -icanon -echo, stty raw, a
  // line editor's under setsid), another program's, or a raw mode whose run has ended.
  other,
};

// The run's raw mode carries its whole process id over control characters that raw mode never
// reads, nor a line editor that takes the mode for its own, behind a tag: two live runs on one
// terminal never share a mark, whatever their ids.
void put_run_mark(termios& mode, pid_t run);
// The run whose mark the mode carries: 0 for none.
pid_t run_marked(const termios& mode);

// own_raw: the raw mode this run last set, marked; own: this run's id; lives: whether a process
// with that id is alive, asked only of a mark that is not this run's.
ModeOwner mode_owner(const termios& mode, const termios& own_raw, pid_t own, bool (*lives)(pid_t));
