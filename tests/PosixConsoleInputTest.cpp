// The POSIX console layer over a scripted terminal: which keys its bytes make however they arrive,
// and the moment each key gets, which the tick reading after a wait gives the run.
#include "ScriptedTerminal.h"
#include "console/KeystrokeReader.h"

#include <gtest/gtest.h>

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
};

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
};

TEST(PosixConsoleInput, GivesEachKeyTheMomentOfItsFirstByte) {
  for (const TimingCase& c : TimingCases) {
    SCOPED_TRACE(c.name);
    terminal_script = {};
    terminal_script.arrivals.assign(c.arrivals.begin(), c.arrivals.end());
    terminal_script.hangs_up = c.hangs_up;
    for (const Wait& wait : c.waits) {
      terminal_script.now_ms = std::max(terminal_script.now_ms, wait.start_ms);
      // The first wait reads its byte at once: the interruptions fall on the waits after it.
      if (&wait == &c.waits.front()) {
        terminal_script.interruptions = c.interruptions;
      }
      EXPECT_EQ(read_keystroke(), wait.code);
      const ClockReading moment = keystroke_moment();
      EXPECT_EQ(moment.ticks / (moment.ticks_per_second / 1000), wait.moment_ms);
    }
    EXPECT_EQ(terminal_script.hang_ups, c.hang_ups);
    // Nothing else is left to take, and no pending code leaks into the next case; nor does a
    // hang-up, which the closing forgets.
    terminal_script = {};
    EXPECT_EQ(read_keystroke(), -1);
    console_close();
  }
}

} // namespace
