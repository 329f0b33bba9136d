// The POSIX console layer over a scripted terminal: which keys its bytes make however they arrive,
// and the moment each key gets, which the tick reading after a wait gives the run.
#include "ScriptedTerminal.h"
#include "console/KeystrokeReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// One wait: the clock is moved on to start_ms first (the run writing its prompt); the code it
// ends with and the moment the reader gives for it.
struct Wait {
  std::uint64_t start_ms;
  int code;
  std::uint64_t moment_ms;
};

struct TimingCase {
  const char* name;
  std::vector<TimedBytes> arrivals;
  std::vector<Wait> waits;
  bool hangs_up = false; // once the bytes are read, the terminal hangs up
  int interruptions = 0; // waits that a signal cuts short first
  int hang_ups = 0;      // hang-ups taken to end the process
  // What the looks at where the program stands find, in order, then the foreground.
  std::vector<TerminalStanding> standings{};
  int reads_find_nothing = 0; // reads that find nothing (EAGAIN) first
  // How many waits for the terminal and looks at the standing the keys took: -1, not counted.
  int terminal_waits = -1;
  int looks = -1;
};

// The first wait asks the terminal about its keyboard protocol, except where TERM is dumb; the
// timing cases set it so, and the protocol's cases set the terminal's answers.
void terminal_type(const char* type) { setenv("TERM", type, 1); }

using enum TerminalStanding;

// The layer waits 50 ms for the next byte of a sequence.
const TimingCase TimingCases[] = {
    {"a letter", {{100, "a"}}, {{0, 'a', 100}}},
    {"a lone Esc, decided when nothing more came",
     {{100, "\x1b"}, {400, "x"}},
     {{0, 0x1B, 100}, {0, 'x', 400}}},
    {"a lone UTF-8 lead byte, the byte itself", {{100, "\xe8"}}, {{0, 0xE8, 100}}},
    {"ESC [ on its own, Alt+[", {{100, "\x1b["}}, {{0, '[', 100}}},
    {"a sequence broken off by a control byte, the control byte's key",
     {{100, "\x1b[1;"}, {120, "\x03"}},
     {{0, 0x03, 120}}},
    {"an unfinished sequence, dropped", {{100, "\x1b[1;5"}, {300, "b"}}, {{0, 'b', 300}}},
    {"a cursor key parted 40 ms after its ESC, one key",
     {{100, "\x1b"}, {140, "[A"}},
     {{0, 0, 100}, {0, 0x48, 100}}},
    {"a cursor key sent a byte every 30 ms, one key",
     {{100, "\x1b"}, {130, "["}, {160, "1"}, {190, ";"}, {220, "5"}, {250, "A"}},
     {{0, 0, 100}, {0, 0x8D, 100}}},
    {"a cursor key parted 60 ms after its ESC, three keys",
     {{100, "\x1b"}, {160, "[A"}},
     {{0, 0x1B, 100}, {0, '[', 160}, {0, 'A', 160}}},
    {"a key after a lone Esc within the wait is Alt with it", {{100, "\x1b"}, {130, "x"}}, {{0, 'x', 100}}},
    {"the second code keeps its key's moment", {{100, "\x1b[A"}}, {{0, 0, 100}, {700, 0x48, 100}}},
    {"keys typed ahead, read when the wait begins", {{100, "ab"}}, {{0, 'a', 100}, {450, 'b', 450}}},
    {"nothing more to read: the wait gives up at once", {{100, "a"}}, {{0, 'a', 100}, {900, -1, 900}}},
    // A hang-up is no key: it ends the process once, and every later wait at once.
    {"a hang-up at a wait", {}, {{200, -1, 200}, {300, -1, 300}}, true, 0, 1},
    {"a hang-up within a sequence", {{100, "\x1b["}}, {{0, -1, 100}, {300, -1, 300}}, true, 0, 1},
    {"a hang-up after a key", {{100, "a"}}, {{0, 'a', 100}, {200, -1, 200}}, true, 0, 1},
    {"a signal during the wait for the rest of a sequence, one key",
     {{100, "\x1b"}, {130, "[A"}},
     {{0, 0, 100}, {0, 0x48, 100}},
     false,
     2},
    // A signal that cuts a key's wait short is no key: the wait goes on as the look after it finds
    // the program. In the background the read comes at once (on a terminal it would stop there).
    {"a signal during the first wait, then the foreground: the sleep again",
     {{100, "a"}},
     {{0, 'a', 100}},
     false,
     1,
     0,
     {foreground, foreground}},
    {"a signal during the first wait, then the background: the read",
     {{100, "a"}},
     {{0, 'a', 100}},
     false,
     1,
     0,
     {foreground, background}},
    {"a signal during the first wait, then a lost terminal: no read",
     {{100, "a"}},
     {{0, -1, 0}},
     false,
     1,
     0,
     {foreground, lost}},
    {"a terminal the session lost during the sleep: no read",
     {{100, "a"}},
     {{0, -1, 100}},
     false,
     0,
     0,
     {foreground, lost}},
    {"a terminal the session lost before the wait: no sleep, no read",
     {{100, "a"}},
     {{0, -1, 0}},
     false,
     0,
     0,
     {lost},
     0,
     0,
     1},
    {"in the background, no sleep: the read at once",
     {{100, "a"}},
     {{0, 'a', 100}},
     false,
     0,
     0,
     {background},
     0,
     0,
     1},
    // The shell takes the terminal back with no signal: a key's wait looks again each second.
    {"a key long in coming: a look each second", {{2500, "a"}}, {{0, 'a', 2500}}, false, 0, 0, {}, 0, 3, 4},
    {"the shell took the terminal during the sleep: the read at the next look",
     {{2500, "a"}},
     {{0, 'a', 2500}},
     false,
     0,
     0,
     {foreground, foreground, background},
     0,
     2,
     3},
    // A descriptor that the shell set not to block finds nothing at times: the wait goes on.
    {"reads that find nothing wait again", {{100, "a"}}, {{0, 'a', 100}}, false, 0, 0, {}, 2},
    // What a byte costs: bytes the terminal was seen to hold are read with no wait and no look.
    {"keys typed ahead: one wait and two looks for them all",
     {{100, "ab\x1b[30~c\x1b[A"}},
     {{0, 'a', 100}, {0, 'b', 100}, {0, 'c', 100}, {0, 0, 100}, {0, 0x48, 100}},
     false,
     0,
     0,
     {},
     0,
     1,
     2},
    {"the rest of a sequence, one wait for each byte not yet there",
     {{100, "\x1b"}, {110, "["}, {120, "A"}},
     {{0, 0, 100}, {0, 0x48, 100}},
     false,
     0,
     0,
     {},
     0,
     3,
     2},
};

// One wait: the clock moved on to its start, then the code and the moment the reader gives.
void take_wait(const Wait& wait) {
  terminal_script.now_ms = std::max(terminal_script.now_ms, wait.start_ms);
  EXPECT_EQ(read_keystroke(), wait.code);
  const ClockReading moment = keystroke_moment();
  EXPECT_EQ(moment.ticks / (moment.ticks_per_second / 1000), wait.moment_ms);
}

// A case in a process of its own, so that none leaves the layer's state to the next (the queue, a
// hang-up): the layer keeps it for the life of its process, as the program's one run does.
void run_timing_case(const TimingCase& c) {
  terminal_type("dumb");
  terminal_script.arrivals.assign(c.arrivals.begin(), c.arrivals.end());
  terminal_script.hangs_up = c.hangs_up;
  terminal_script.standings.assign(c.standings.begin(), c.standings.end());
  terminal_script.reads_find_nothing = c.reads_find_nothing;
  for (const Wait& wait : c.waits) {
    // The first wait's interruptions fall on its sleep; none is left for the waits after it.
    terminal_script.interruptions = &wait == &c.waits.front() ? c.interruptions : 0;
    take_wait(wait);
  }
  EXPECT_EQ(terminal_script.hang_ups, c.hang_ups);
  if (c.terminal_waits >= 0) {
    EXPECT_EQ(terminal_script.waits, c.terminal_waits);
  }
  if (c.looks >= 0) {
    EXPECT_EQ(terminal_script.looks, c.looks);
  }
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(PosixConsoleInput, GivesEachKeyTheMomentOfItsFirstByte) {
  for (const TimingCase& c : TimingCases) {
    EXPECT_EXIT(run_timing_case(c), ::testing::ExitedWithCode(0), "") << c.name;
  }
}

// A continue forgets the bytes the terminal was seen to hold: the shell may have thrown them away,
// so the next key's read comes after a wait.
void forget_bytes_at_a_continue() {
  terminal_type("dumb");
  terminal_script.arrivals = {{100, "ab"}};
  EXPECT_EQ(read_keystroke(), 'a');
  forget_waiting_bytes();
  EXPECT_EQ(read_keystroke(), 'b');
  EXPECT_EQ(terminal_script.waits, 2);
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(PosixConsoleInput, WaitsAgainForBytesAContinueMayHaveTakenAway) {
  EXPECT_EXIT(forget_bytes_at_a_continue(), ::testing::ExitedWithCode(0), "");
}

// Job control refuses the read for good (EIO in an orphaned background group): the run ends with a
// failure and one line on standard error, and writes nothing more.
void read_refused() {
  terminal_type("dumb");
  terminal_script.reads_fail = true;
  terminal_script.hangs_up = true;
  terminal_script.standings = {foreground, foreground, background};
  read_keystroke();
  std::exit(0);
}

TEST(PosixConsoleInput, EndsTheRunWhenJobControlRefusesTheRead) {
  EXPECT_EXIT(read_refused(), ::testing::ExitedWithCode(1), "^cronometro: .*orfano\n$");
}

// The keyboard protocol's question and its answers: asked at the first wait, answers that are
// never keys however they come, up to a second late, an Esc before them still Esc, and flag 1 pushed
// where the flags' answer comes before the attributes'. Where another program reads the terminal
// beside the run, nothing is asked, and another's answers are no keys either.
struct ProtocolCase {
  const char* name;
  std::vector<TimedBytes> answers; // each at its delay after the question
  std::vector<TimedBytes> arrivals;
  std::vector<Wait> waits;
  int flags_pushed;
  // Another run holds the terminal up to this moment: none where 0.
  std::uint64_t another_run_until_ms = 0;
};

const std::string Question = "\x1b"
                             "7\x1b[?u\x1b[c";
const std::string FlagPushed = "\x1b[>1u";
const std::string KittyAnswers = "\x1b[?0u\x1b[?62;c";

const ProtocolCase ProtocolCases[] = {
    {"kitty's answers, then a key", {{1, "\x1b[?0u\x1b[?62;c"}}, {{100, "a"}}, {{0, 'a', 100}}, 1},
    {"the attributes alone: no protocol", {{1, "\x1b[?62;c"}}, {{100, "a"}}, {{0, 'a', 100}}, 0},
    {"a terminal that answers nothing", {}, {{100, "a"}}, {{0, 'a', 100}}, 0},
    {"the flags' answer after the attributes': another's",
     {{1, "\x1b[?62;c\x1b[?0u"}},
     {{100, "a"}},
     {{0, 'a', 100}},
     0},
    {"answers parted 100 ms apart",
     {{1, "\x1b"}, {101, "[?0"}, {201, "u\x1b[?6"}, {301, "2;c"}},
     {{400, "a"}},
     {{0, 'a', 400}},
     1},
    {"keys between the answers",
     {{1, "\x1b[?0u"}, {200, "\x1b[?62;c"}},
     {{100, "a"}, {300, "b"}},
     {{0, 'a', 100}, {0, 'b', 300}},
     1},
    {"a lone Esc just before the answers is Esc",
     {{20, "\x1b[?0u\x1b[?62;c"}},
     {{10, "\x1b"}, {300, "x"}},
     {{0, 0x1B, 10}, {0, 'x', 300}},
     1},
    {"a lone Esc with the answers in one read is Esc",
     {{10, "\x1b[?0u\x1b[?62;c"}},
     {{10, "\x1b"}, {300, "x"}},
     {{0, 0x1B, 10}, {0, 'x', 300}},
     1},
    // Where nothing answers, an Esc waits for the rest no longer than the answers' bound.
    {"a lone Esc where nothing answers, then a key",
     {},
     {{100, "\x1b"}, {1200, "x"}},
     {{0, 0x1B, 100}, {0, 'x', 1200}},
     0},
    {"answers 800 ms late, as over a slow link", {{800, KittyAnswers}}, {{900, "a"}}, {{0, 'a', 900}}, 1},
    {"answers later than the bound are no keys either",
     {{1100, KittyAnswers}},
     {{1200, "a"}},
     {{0, 'a', 1200}},
     0},
    // Another run that holds the terminal reads it alone: this one asks nothing and reads nothing
    // until that run's raw mode is gone, and answers to another's question are no keys either.
    {"another run holds the terminal for a second: nothing asked, nothing read meanwhile",
     {},
     {{10, KittyAnswers}, {100, "a"}, {1500, "b"}},
     {{0, 'a', 1000}, {0, 'b', 1500}},
     0,
     1000},
};

void run_protocol_case(const ProtocolCase& c) {
  terminal_type("xterm-kitty");
  terminal_script.another_run_until_ms = c.another_run_until_ms;
  terminal_script.answers.assign(c.answers.begin(), c.answers.end());
  terminal_script.arrivals.assign(c.arrivals.begin(), c.arrivals.end());
  for (const Wait& wait : c.waits) {
    take_wait(wait);
  }
  EXPECT_EQ(terminal_script.written,
            c.another_run_until_ms > 0 ? "" : Question + (c.flags_pushed > 0 ? FlagPushed : ""));
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(PosixConsoleInput, TakesNoAnswerOfTheTerminalForAKey) {
  for (const ProtocolCase& c : ProtocolCases) {
    EXPECT_EXIT(run_protocol_case(c), ::testing::ExitedWithCode(0), "") << c.name;
  }
}

// Keys typed ahead of the first wait: no question, since its answers would queue behind them.
void typed_ahead() {
  terminal_type("xterm-kitty");
  terminal_script.answers = {{1, "\x1b[?0u\x1b[?62;c"}};
  terminal_script.arrivals = {{0, "ab"}};
  EXPECT_EQ(read_keystroke(), 'a');
  EXPECT_EQ(terminal_script.written, "");
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(PosixConsoleInput, AsksNothingBehindKeysTypedAhead) {
  EXPECT_EXIT(typed_ahead(), ::testing::ExitedWithCode(0), "");
}

// The end pops the run's flag: a write the terminal could not take at once is tried again, and one
// that keeps failing leaves the entry counted, and says so.
struct PopCase {
  const char* name;
  int writes_fail;
  int write_errno;
  bool popped;
};

const PopCase PopCases[] = {
    {"popped at once", 0, 0, true},
    {"cut short by signals, then popped", 3, EINTR, true},
    {"output held a while (EAGAIN), then popped", 5, EAGAIN, true},
    {"a terminal that takes nothing more", 1000, EIO, false},
};

void pop_at_the_end(const PopCase& c) {
  terminal_type("xterm-kitty");
  terminal_script.answers = {{1, KittyAnswers}};
  terminal_script.arrivals = {{100, "a"}};
  EXPECT_EQ(read_keystroke(), 'a');
  EXPECT_TRUE(keyboard_protocol_on());
  terminal_script.writes_fail = c.writes_fail;
  terminal_script.write_errno = c.write_errno;
  EXPECT_EQ(pop_keyboard_flags(), c.popped);
  EXPECT_EQ(keyboard_protocol_on(), !c.popped);
  EXPECT_EQ(terminal_script.written, Question + FlagPushed + (c.popped ? "\x1b[<u" : ""));
  std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(PosixConsoleInput, PopsTheFlagAtTheEndOrSaysItCouldNot) {
  for (const PopCase& c : PopCases) {
    EXPECT_EXIT(pop_at_the_end(c), ::testing::ExitedWithCode(0), "") << c.name;
  }
}

} // namespace
