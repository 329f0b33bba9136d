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

TEST_F(Stopwatch, WritesEachPromptBeforeItsWaitAndReadsTheClockRightAfter) {
  console_script.records = {key_down(letter_key('A'), 'a'), key_down(letter_key('B'), 'b'),
                            key_down(letter_key('C'), 'c')};
  platform_script.ticks = {1000, 2234};
  EXPECT_EQ(run_stopwatch(), 0);
  EXPECT_EQ(output.str(), whole_output("1.234"));
  EXPECT_EQ(output.str().size(), 158u);
  // Prompt, wait, reading; prompt, wait, reading; empty line, report, wait.
  EXPECT_EQ(event_log, "WKTWKTWWK");
  EXPECT_TRUE(console_script.records.empty());
}

TEST_F(Stopwatch, ATwoCodeKeyAtTheFirstPromptAlsoEndsTheSecondWait) {
  console_script.records = {key_down(vk_up, 0), key_down(letter_key('A'), 'a')};
  platform_script.ticks = {50, 50};
  EXPECT_EQ(run_stopwatch(), 0);
  EXPECT_EQ(output.str(), whole_output("0"));
  EXPECT_EQ(event_log, "WKTWTWWK") << "the second wait read nothing";
}

TEST_F(Stopwatch, ATwoCodeKeyAtTheSecondPromptAlsoEndsTheLastWait) {
  console_script.records = {key_down(letter_key('A'), 'a'), key_down(function_key(1), 0)};
  platform_script.ticks = {0, 4294967295u};
  EXPECT_EQ(run_stopwatch(), 0);
  EXPECT_EQ(output.str(), whole_output("4.29497e+06"));
  EXPECT_EQ(event_log, "WKTWKTWW");
}

TEST_F(Stopwatch, RunsThroughWhenEveryWaitFails) {
  platform_script.ticks = {4294966796u, 750};
  EXPECT_EQ(run_stopwatch(), 0);
  EXPECT_EQ(output.str(), whole_output("1.25"));
  EXPECT_EQ(event_log, "WFTWFTWWF");
  EXPECT_EQ(exit_status_after_output(0), 0);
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
