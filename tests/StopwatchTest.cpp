#include "Stopwatch.h"
#include "LineOutput.h"
#include "RunTexts.h"
#include "Scripted.h"
#include "console/KeystrokeReader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

// Standard output as the run sees it: it logs each flush as W and can refuse a number of writes.
class CapturedOutput : public std::stringbuf {
public:
  int writes_to_refuse = 0;

protected:
  int sync() override {
    event_log += 'W';
    return 0;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (writes_to_refuse > 0) {
      --writes_to_refuse;
      errno = ENOSPC;
      return 0;
    }
    return std::stringbuf::xsputn(text, count);
  }
};

class Stopwatch : public ::testing::Test {
protected:
  CapturedOutput output;
  std::streambuf* real_output = nullptr;

  void SetUp() override {
    reset_scripts();
    real_output = std::cout.rdbuf(&output);
  }
  // Ends a child of a death test; the capture must be gone before the exit flushes the stream.
  [[noreturn]] void exit_with(int status) {
    std::cout.rdbuf(real_output);
    std::exit(status);
  }

  void TearDown() override {
    std::cout.rdbuf(real_output);
    std::cout.clear();
    console_script.save_fails = true;
    read_keystroke(); // empties a pending second code
  }
};

// A run's keys and tick readings, and what it writes and does. The log: W a flush, K a record read,
// F a failed read, T a tick reading.
struct RunCase {
  const char* name;
  std::vector<InputRecord> records;
  std::vector<std::uint32_t> ticks;
  const char* number; // the report's number
  std::size_t bytes;  // the whole output's
  const char* log;
};

const RunCase RunCases[] = {
    // Prompt, wait, reading; prompt, wait, reading; empty line, report, wait.
    {"each prompt before its wait, the clock read right after",
     {key_down(letter_key('A'), 'a'), key_down(letter_key('B'), 'b'), key_down(letter_key('C'), 'c')},
     {1000, 2234},
     "1.234",
     158,
     "WKTWKTWWK"},
    {"a two-code key at the first prompt also ends the second wait, which reads nothing",
     {key_down(vk_up, 0), key_down(letter_key('A'), 'a')},
     {50, 50},
     "0",
     154,
     "WKTWTWWK"},
    {"a two-code key at the second prompt also ends the last wait",
     {key_down(letter_key('A'), 'a'), key_down(function_key(1), 0)},
     {0, 4294967295u},
     "4.29497e+06",
     164,
     "WKTWKTWW"},
    {"every wait fails, and the run goes through", {}, {4294966796u, 750}, "1.25", 157, "WFTWFTWWF"},
};

TEST_F(Stopwatch, WritesItsLinesAroundTheWaitsAndReportsTheInterval) {
  for (const RunCase& c : RunCases) {
    SCOPED_TRACE(c.name);
    reset_scripts();
    output.str("");
    console_script.records.assign(c.records.begin(), c.records.end());
    platform_script.ticks.assign(c.ticks.begin(), c.ticks.end());
    EXPECT_EQ(run_stopwatch(), 0);
    EXPECT_EQ(output.str(), whole_output(c.number));
    EXPECT_EQ(output.str().size(), c.bytes);
    EXPECT_EQ(event_log, c.log);
    EXPECT_TRUE(console_script.records.empty());
    EXPECT_EQ(exit_status_after_output(0), 0);
  }
}

// Failed output is kept for the whole process, so these run in a child of their own.
TEST_F(Stopwatch, ExitsWithOneAndSaysWhyWhenOutputFails) {
  EXPECT_EXIT(
      {
        output.writes_to_refuse = 1000;
        run_stopwatch();
        exit_with(exit_status_after_output(0));
      },
      ::testing::ExitedWithCode(1),
      std::string("^cronometro: errore di scrittura su standard output: ") + std::strerror(ENOSPC) + "\n$");
}

TEST_F(Stopwatch, ExitsWithOneWhenStandardOutputsTerminalHungUp) {
  EXPECT_EXIT(
      {
        platform_script.output_device_lost = true;
        run_stopwatch();
        exit_with(exit_status_after_output(0));
      },
      ::testing::ExitedWithCode(1),
      "^cronometro: errore di scrittura su standard output: Input/output error\n$");
}

TEST_F(Stopwatch, GoesOnWritingToAConsoleThatRefusedAWrite) {
  EXPECT_EXIT(
      {
        platform_script.output_is_console = true;
        output.writes_to_refuse = 1;
        run_stopwatch();
        const int status = exit_status_after_output(0);
        std::cerr << "[" << output.str() << "]";
        exit_with(status);
      },
      ::testing::ExitedWithCode(1), "\\[\r\nPremi per la seconda volta un pulsante");
}

} // namespace
