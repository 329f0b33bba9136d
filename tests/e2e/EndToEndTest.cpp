// The built program, run through a pseudo-terminal as a person would run it.
#include "PtySession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string FirstPrompt = "Premi per la prima volta un pulsante...\r\n";
const std::string SecondPrompt = "Premi per la seconda volta un pulsante...\r\n";
const std::string ReportStart = "\r\nIl tempo trascorso tra la pressione dei due pulsanti e' ";
const std::string ReportEnd = " secondi.\r\n";

// Generous bounds: they catch a hang, not a slow machine.
constexpr auto patience = 10s;

std::string whole_output(const std::string &number) {
  return FirstPrompt + SecondPrompt + ReportStart + number + ReportEnd;
}

// The number as the report wrote it.
std::string report_number(const std::string &output) {
  const std::size_t start = output.find(ReportStart);
  const std::size_t end = output.find(ReportEnd);
  if (start == std::string::npos || end == std::string::npos || end < start) {
    return "";
  }
  return output.substr(start + ReportStart.size(), end - start - ReportStart.size());
}

std::vector<std::string> program() { return {CRONOMETRO_BINARY}; }

// Each wait that ends leaves a mark: the second prompt, the report, the exit.
int waits_ended(PtySession &session) {
  return (session.output_text.find(SecondPrompt) != std::string::npos ? 1 : 0) +
         (session.output_text.find(ReportEnd) != std::string::npos ? 1 : 0) + (has_exited(session) ? 1 : 0);
}

// Types a key at a key wait and returns how many waits it ended. The program writes what follows a
// wait before it enters the next one, so once it sits in a wait again, everything is on the pipe.
int press(PtySession &session, std::string_view bytes) {
  EXPECT_TRUE(wait_for_key_wait(session, patience)) << "no key wait";
  const int before = waits_ended(session);
  type(session, bytes);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (waits_ended(session) == before && std::chrono::steady_clock::now() < deadline) {
    collect(session, 2ms);
  }
  EXPECT_TRUE(wait_for_key_wait(session, patience));
  collect(session, 0ms);
  return waits_ended(session) - before;
}

class EndToEnd : public ::testing::Test {
protected:
  PtySession session;
  void TearDown() override { close_session(session); }

  void expect_clean_exit(const termios &mode_before) {
    ASSERT_TRUE(wait_for_exit(session, patience));
    EXPECT_TRUE(WIFEXITED(session.wait_status) && WEXITSTATUS(session.wait_status) == 0)
        << "wait status " << session.wait_status << ", errors: " << session.error_text;
    EXPECT_TRUE(same_mode(terminal_mode(session), mode_before)) << "the terminal was left changed";
    EXPECT_EQ(session.echoed, "") << "the terminal showed something";
  }
};

TEST_F(EndToEnd, ReportsTheIntervalBetweenTheKeysInExactBytes) {
  session = launch(program());
  const termios mode_before = terminal_mode(session);
  ASSERT_EQ(press(session, "a"), 1);
  const auto first = session.typed_at;
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(press(session, "b"), 1);
  const double injected = std::chrono::duration<double>(session.typed_at - first).count();
  const std::string number = report_number(session.output_text);
  EXPECT_EQ(session.output_text, whole_output(number));
  EXPECT_NEAR(std::strtod(number.c_str(), nullptr), injected, 0.02);
  ASSERT_EQ(press(session, "c"), 1);
  expect_clean_exit(mode_before);
}

struct Press {
  std::string bytes;
  int waits_ended;
};

struct KeyScenario {
  const char *name;
  std::vector<Press> presses;
};

const KeyScenario KeyScenarios[] = {
    {"Up at the first prompt ends two waits", {{"\x1b[A", 2}, {"x", 1}}},
    {"F1 at the second prompt ends the run", {{"a", 1}, {"\x1bOP", 2}}},
    {"e grave in UTF-8 ends one wait", {{"\xc3\xa8", 1}, {"x", 1}, {"\xc3\xa8", 1}}},
    {"Ctrl+C is a key", {{"\x03", 1}, {"\x03", 1}, {"\x03", 1}}},
    {"a lone Esc is a key", {{"\x1b", 1}, {"\x1b", 1}, {"\x1b", 1}}},
    {"Ctrl+Space gives two codes", {{std::string(1, '\0'), 2}, {"\r", 1}}},
    {"keys typed together end a wait each", {{"ab", 2}, {"c", 1}}},
    {"keypad 5 without Num Lock ends no wait", {{"\x1b[Ez", 1}, {"\x1b[Gz", 1}, {"\x1bOEz", 1}}},
    {"Shift+Tab and Alt+letter give one code", {{"\x1b[Z", 1}, {"\x1bx", 1}, {"\x1b\x1b", 1}}},
    {"Shift+Up gives two codes", {{"\x1b[Z", 1}, {"\x1b[1;2A", 2}}},
};

TEST_F(EndToEnd, EndsAsManyWaitsAsTheKeyGivesCodes) {
  for (const KeyScenario &scenario : KeyScenarios) {
    SCOPED_TRACE(scenario.name);
    session = launch(program());
    const termios mode_before = terminal_mode(session);
    for (const Press &p : scenario.presses) {
      EXPECT_EQ(press(session, p.bytes), p.waits_ended);
    }
    expect_clean_exit(mode_before);
    EXPECT_EQ(session.output_text, whole_output(report_number(session.output_text)));
    close_session(session);
  }
}

TEST_F(EndToEnd, AKeyTypedBeforeTheFirstWaitEndsIt) {
  session = launch(program());
  type(session, "a");
  ASSERT_TRUE(wait_for_output(session, SecondPrompt, patience));
  EXPECT_EQ(press(session, "b"), 1);
  EXPECT_EQ(press(session, "c"), 1);
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_EQ(session.wait_status, 0);
}

TEST_F(EndToEnd, ReadsTheTerminalNotStandardInput) {
  LaunchOptions options;
  options.stdin_from_null = true;
  session = launch(program(), options);
  const termios mode_before = terminal_mode(session);
  EXPECT_EQ(press(session, "a"), 1);
  EXPECT_EQ(press(session, "b"), 1);
  EXPECT_EQ(press(session, "c"), 1);
  expect_clean_exit(mode_before);
}

TEST_F(EndToEnd, WithoutATerminalEveryWaitEndsAtOnce) {
  LaunchOptions options;
  options.with_terminal = false;
  options.stdin_from_null = true;
  session = launch(program(), options);
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_EQ(session.wait_status, 0);
  const std::string number = report_number(session.output_text);
  EXPECT_EQ(session.output_text, whole_output(number));
  EXPECT_TRUE(number == "0" || number == "0.001") << number;
}

TEST_F(EndToEnd, FailsWithOneWhenTheOutputIsLost) {
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "standard output closed" : "standard output on a full disk");
    LaunchOptions options;
    options.stdout_path = closed ? "" : "/dev/full";
    options.stdout_closed = closed;
    session = launch(program(), options);
    const termios mode_before = terminal_mode(session);
    // Nothing on the screen tells when a wait ends, so the three keys go in at once: keys typed
    // ahead end the waits that follow.
    ASSERT_TRUE(wait_for_key_wait(session, patience));
    type(session, "abc");
    ASSERT_TRUE(wait_for_exit(session, patience));
    EXPECT_TRUE(WIFEXITED(session.wait_status) && WEXITSTATUS(session.wait_status) == 1)
        << session.wait_status;
    EXPECT_NE(session.error_text.find("cronometro: errore di scrittura su standard output: "),
              std::string::npos)
        << session.error_text;
    EXPECT_TRUE(same_mode(terminal_mode(session), mode_before));
    EXPECT_EQ(session.echoed.find("Premi"), std::string::npos) << "the text went to the terminal";
    close_session(session);
  }
}

TEST_F(EndToEnd, ASignalDuringAWaitRestoresTheTerminalAndEndsTheProgram) {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal_number));
    session = launch(program());
    const termios mode_before = terminal_mode(session);
    ASSERT_TRUE(wait_for_output(session, FirstPrompt, patience));
    ASSERT_TRUE(wait_for_key_wait(session, patience));
    kill(session.pid, signal_number);
    ASSERT_TRUE(wait_for_exit(session, patience));
    EXPECT_TRUE(WIFSIGNALED(session.wait_status) && WTERMSIG(session.wait_status) == signal_number)
        << "wait status " << session.wait_status;
    EXPECT_TRUE(same_mode(terminal_mode(session), mode_before));
    close_session(session);
  }
}

TEST_F(EndToEnd, ASignalIgnoredAtStartStaysIgnored) {
  LaunchOptions options;
  options.ignored_signals = {SIGTERM};
  session = launch(program(), options);
  const termios mode_before = terminal_mode(session);
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  kill(session.pid, SIGTERM);
  EXPECT_EQ(press(session, "a"), 1);
  EXPECT_EQ(press(session, "b"), 1);
  EXPECT_EQ(press(session, "c"), 1);
  expect_clean_exit(mode_before);
}

TEST_F(EndToEnd, AHangupDuringAWaitEndsTheProgramWithoutSpinning) {
  session = launch(program());
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  close(session.terminal);
  session.terminal = -1;
  ASSERT_TRUE(wait_for_exit(session, patience));
  const double cpu = session.usage.ru_utime.tv_sec + session.usage.ru_utime.tv_usec / 1e6 +
                     session.usage.ru_stime.tv_sec + session.usage.ru_stime.tv_usec / 1e6;
  EXPECT_LT(cpu, 1.0);
}

} // namespace
