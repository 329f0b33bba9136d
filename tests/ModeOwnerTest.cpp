// Whose a mode read from the terminal is: the one rule behind every look of the POSIX layer.
#include "posix/ModeOwner.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr pid_t own = 4242;
// A process id that agrees with the run's in its low byte and in its value modulo 254, as a mark of
// a byte alone would have shared.
constexpr pid_t alike = own + 254 * 256;
constexpr pid_t ended = 777;

bool lives(pid_t process) { return process != ended; }

// A shell's cooked mode, as a login shell leaves it.
termios cooked() {
  termios mode{};
  mode.c_iflag = ICRNL | IXON;
  mode.c_oflag = OPOST | ONLCR;
  mode.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  mode.c_cc[VERASE] = 0x7F;
  mode.c_cc[VKILL] = 0x15;
  return mode;
}

// A run's raw mode over the cooked one, as TerminalMode.cpp makes it.
termios raw_of(pid_t run) {
  termios mode = cooked();
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  put_run_mark(mode, run);
  return mode;
}

struct OwnerCase {
  const char* name;
  std::function<termios()> mode;
  ModeOwner owner;
};

const OwnerCase OwnerCases[] = {
    {"a shell's cooked mode", cooked, ModeOwner::shell},
    {"echo alone off, line editing on (stty -echo)",
     [] {
       termios mode = cooked();
       mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
       return mode;
     },
     ModeOwner::shell},
    {"the user's own: line editing and echo off, signals and flow control on (stty -icanon -echo)",
     [] {
       termios mode = cooked();
       mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
       return mode;
     },
     ModeOwner::other},
    {"stty raw",
     [] {
       termios mode = cooked();
       mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
       mode.c_iflag = 0;
       return mode;
     },
     ModeOwner::other},
    {"this run's raw mode", [] { return raw_of(own); }, ModeOwner::this_run},
    {"another live run's raw mode", [] { return raw_of(own + 1); }, ModeOwner::another_run},
    {"another live run whose id agrees with this run's in a byte and modulo 254",
     [] { return raw_of(alike); }, ModeOwner::another_run},
    {"the raw mode of a run that has ended", [] { return raw_of(ended); }, ModeOwner::other},
    {"another program's mode made from this run's, without ICRNL",
     [] {
       termios mode = raw_of(own);
       mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
       return mode;
     },
     ModeOwner::other},
    {"another program's mode made from another run's, with signals on",
     [] {
       termios mode = raw_of(own + 1);
       mode.c_lflag |= ISIG;
       return mode;
     },
     ModeOwner::other},
    {"a run's mark under line editing, as a shell that saved a run's raw mode put it back with its own",
     [] {
       termios mode = raw_of(own + 1);
       mode.c_lflag |= ICANON | ECHO;
       return mode;
     },
     ModeOwner::shell},
};

TEST(ModeOwner, TellsWhoseAModeIs) {
  for (const OwnerCase& c : OwnerCases) {
    EXPECT_EQ(mode_owner(c.mode(), raw_of(own), own, lives), c.owner) << c.name;
  }
}

// The whole id comes back from the mark, up to the largest that Linux hands out (2^22), and a mode
// with no mark names no run. The mark leaves the keys that a line editor binds as they were: the
// kill, word-erase and literal-next keys, and the erase key, which the decoder reads.
TEST(ModeOwner, MarksTheWholeProcessIdAndNoKeyOfALineEditor) {
  for (const pid_t run : {pid_t{1}, pid_t{255}, pid_t{256}, pid_t{65536}, own, alike, pid_t{4194304}}) {
    EXPECT_EQ(run_marked(raw_of(run)), run) << run;
  }
  EXPECT_EQ(run_marked(cooked()), 0);
  termios marked = cooked();
  marked.c_cc[VWERASE] = 0x17;
  marked.c_cc[VLNEXT] = 0x16;
  const termios before = marked;
  put_run_mark(marked, 0x7A7A7A);
  for (const int kept :
       {VERASE, VKILL, VWERASE, VLNEXT, VINTR, VQUIT, VSUSP, VEOF, VSTART, VSTOP, VMIN, VTIME}) {
    EXPECT_EQ(marked.c_cc[kept], before.c_cc[kept]) << "control character " << kept;
  }
}

} // namespace
