// The built program, run through a pseudo-terminal as a person would run it.
#include "ConsoleSteps.h"
#include "DecodeCases.h"
#include "PtySession.h"
#include "ReportBytes.h"
#include "RunTexts.h"
#include "Skips.h"
#include "posix/ModeOwner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A build of the program and how to run it.
struct Program {
  const char* name;
  std::vector<std::string> command;
  bool under_wine;
  // Whether its key waits show as its reads of the terminal. Under Wine the console host reads the
  // terminal, and keeps it raw from its start: a wait is known only by the output before it.
  bool reads_show_waits;
  // How far the report may be from the interval typed. Wine's console host hands the first key of a
  // run over about 17 ms later than the second (measured with both tick counters), and more on a
  // busy machine, so there it is ten times that.
  double interval_tolerance;
};

// Test names and messages show the build by its name.
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

bool is_file(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

bool wine_available() { return std::system("wine --version > /dev/null 2>&1") == 0; }

// A POSIX program of this build, or the one that the variable names with the command that starts it,
// words apart: the portability suite's build for another machine ("qemu-aarch64-static PROGRAM").
std::vector<std::string> program_command(const char* variable, const char* built) {
  const char* other = std::getenv(variable);
  if (other == nullptr || *other == '\0') {
    return {built};
  }
  std::vector<std::string> words;
  std::istringstream in(other);
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

std::string shell_words(const std::vector<std::string>& command) {
  std::string joined;
  for (const std::string& word : command) {
    joined += (joined.empty() ? "" : " ") + word;
  }
  return joined;
}

const Program Posix = {"posix", program_command("CRONOMETRO_PROGRAM", CRONOMETRO_BINARY), false, true, 0.02};
const Program Windows = {"windows", {RUN_WINE, CRONOMETRO_WINDOWS_EXE}, true, false, 0.17};

bool windows_build_missing() { return !is_file(CRONOMETRO_WINDOWS_EXE) || !wine_available(); }

#define SKIP_WITHOUT(program)                                                                                \
  if ((program).under_wine && windows_build_missing()) {                                                     \
    SKIP_OR_FAIL(std::string("no Windows build or no Wine: ") + CRONOMETRO_WINDOWS_EXE);                     \
  }

bool killed_by(int wait_status, int signal_number) {
  return WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == signal_number;
}

bool exited_with(int wait_status, int status) {
  return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == status;
}

// Whether the terminal has its mode back. Under Wine the console host, a process of its own, puts it
// back a moment after the program has ended; nothing else ever changes it back.
bool mode_restored(PtySession& session, const termios& mode_before) {
  return poll_until(
      session, [&] { return same_mode(terminal_mode(session), mode_before); }, 2s);
}

class Session : public ::testing::Test {
protected:
  PtySession session;
  void TearDown() override { close_session(session); }

  void expect_clean_exit(const termios& mode_before) {
    ASSERT_TRUE(wait_for_exit(session, patience));
    EXPECT_TRUE(exited_with(session.wait_status, 0))
        << "wait status " << session.wait_status << ", errors: " << session.error_text;
    EXPECT_TRUE(mode_restored(session, mode_before)) << "the terminal was left changed";
    EXPECT_EQ(session.echoed, "") << "the terminal showed something";
  }
};

// What both builds must do alike.
class EndToEnd : public Session, public ::testing::WithParamInterface<Program> {
protected:
  void SetUp() override { SKIP_WITHOUT(GetParam()); }
  const Program& program = GetParam();
  PtySession launch(LaunchOptions options = {}) {
    options.reads_show_waits = program.reads_show_waits;
    return ::launch(program.command, options);
  }
};

// What only a POSIX terminal has: signals, hangups, job control.
class PosixTerminal : public Session {
protected:
  const Program& program = Posix;
  PtySession launch(const LaunchOptions& options = {}) { return ::launch(program.command, options); }
};

TEST_P(EndToEnd, ReportsTheIntervalBetweenTheKeysInExactBytes) {
  session = launch();
  const termios mode_before = session.mode_at_start;
  ASSERT_EQ(press(session, "a", program.reads_show_waits), 1);
  const auto first = session.typed_at;
  const auto first_ended = session.ended_at;
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(press(session, "b", program.reads_show_waits), 1);
  const std::string number = report_number(session.output_text);
  EXPECT_EQ(session.output_text, whole_output(number));
  const double reported = std::strtod(number.c_str(), nullptr);
  // Each key reached the program between its typing and the end of its wait: the interval lies
  // between the two, whatever the time a key took to arrive.
  const auto seconds = [](auto duration) { return std::chrono::duration<double>(duration).count(); };
  EXPECT_GE(reported, seconds(session.typed_at - first_ended) - program.interval_tolerance);
  EXPECT_LE(reported, seconds(session.ended_at - first) + program.interval_tolerance);
  // Where the reads show the waits, a key arrives as it is typed: the interval is the typed one.
  if (program.reads_show_waits) {
    EXPECT_NEAR(reported, seconds(session.typed_at - first), program.interval_tolerance);
  }
  ASSERT_EQ(press(session, "c", program.reads_show_waits), 1);
  expect_clean_exit(mode_before);
}

struct Press {
  std::string bytes;
  int waits_ended;
};

struct KeyScenario {
  const char* name;
  std::vector<Press> presses;
  const char* terminal_type = nullptr; // TERM for the run, where the terminal's kind matters
  Answers answers = Answers::attributes;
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
    {"rxvt's Shift+F5 gives two codes", {{"\x1b[28~", 2}, {"x", 1}}},
    {"keypad keys in application mode give their characters", {{"\x1bOj", 1}, {"\x1bOp", 1}, {"\x1bOM", 1}}},
    {"modifyOtherKeys: Ctrl+1 ends no wait, Ctrl+A, Alt+b and Shift+Z one",
     {{"\x1b[27;5;49~\x1b[27;5;97~", 1}, {"\x1b[27;3;98~", 1}, {"\x1b[27;2;90~", 1}}},
    {"modifyOtherKeys: Ctrl+2 gives two codes", {{"\x1b[27;5;50~", 2}, {"x", 1}}},
    {"CSI u: Shift+Enter and Ctrl+Backspace one, Ctrl+Enter one",
     {{"\x1b[13;2u", 1}, {"\x1b[127;5u", 1}, {"\x1b[13;5u", 1}}},
    {"CSI u: Ctrl+Tab gives two codes", {{"\x1b[9;5u", 2}, {"x", 1}}},
    {"st's Shift+Insert ends two waits", {{"\x1b[4l", 2}, {"x", 1}}, "st-256color"},
    // Where the terminal has the keyboard protocol, the keys the legacy bytes cannot tell.
    {"kitty: Esc ends its wait, Ctrl+1 none, Ctrl+2 two",
     {{"\x1b[27u", 1}, {"\x1b[49;5u\x1b[50;5u", 2}},
     nullptr,
     Answers::kitty},
    {"kitty: Esc then a letter at once are two keys",
     {{"\x1b[27ua", 2}, {"\x1b[27u", 1}},
     nullptr,
     Answers::kitty},
    {"kitty: Ctrl with the keypad's 1, Num Lock on, gives two codes",
     {{"\x1b[57400;133u", 2}, {"\x1b[96;5u\x1b[99;133u", 1}},
     nullptr,
     Answers::kitty},
};

// Where a press begins with bytes that the Windows build under Wine ends other waits with, as the
// decoder's table says, the scenario holds only for the POSIX build.
bool wine_differs(const KeyScenario& scenario) {
  for (const Press& p : scenario.presses) {
    for (const decode_cases::DecodeCase& c : decode_cases::DecodeCases) {
      if (c.wine != nullptr && !c.wine->same_waits && p.bytes.starts_with(c.bytes)) {
        return true;
      }
    }
  }
  return false;
}

TEST_P(EndToEnd, EndsAsManyWaitsAsTheKeyGivesCodes) {
  for (const KeyScenario& scenario : KeyScenarios) {
    SCOPED_TRACE(scenario.name);
    if (program.under_wine && wine_differs(scenario)) {
      continue;
    }
    LaunchOptions options{.answers = scenario.answers};
    if (scenario.terminal_type != nullptr) {
      options.environment = {std::string("TERM=") + scenario.terminal_type};
    }
    session = launch(options);
    const termios mode_before = session.mode_at_start;
    for (const Press& p : scenario.presses) {
      EXPECT_EQ(press(session, p.bytes, program.reads_show_waits), p.waits_ended);
    }
    expect_clean_exit(mode_before);
    EXPECT_EQ(session.output_text, whole_output(report_number(session.output_text)));
    close_session(session);
  }
}

TEST_P(EndToEnd, AKeyTypedBeforeTheFirstWaitEndsIt) {
  session = launch();
  type(session, "a");
  ASSERT_TRUE(wait_for_output(session, SecondPrompt, patience));
  EXPECT_EQ(press(session, "b", program.reads_show_waits), 1);
  EXPECT_EQ(press(session, "c", program.reads_show_waits), 1);
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_EQ(session.wait_status, 0);
}

// Where the keys come from: the terminal, not standard input; and where the process has no
// controlling terminal (su and setsid -w start it so), the terminal on standard input. Under Wine the
// console host reads its keys from standard input, so the first holds on Windows itself but cannot
// be shown under Wine.
const std::pair<const char*, LaunchOptions> TerminalCases[] = {
    {"standard input on /dev/null", {.stdin_from_null = true}},
    {"no controlling terminal, the terminal on standard input", {.controlling_terminal = false}},
};

TEST_F(PosixTerminal, ReadsTheTerminalNotStandardInput) {
  for (const auto& [name, options] : TerminalCases) {
    SCOPED_TRACE(name);
    session = launch(options);
    const termios mode_before = session.mode_at_start;
    EXPECT_EQ(press(session, "a"), 1);
    EXPECT_EQ(press(session, "b"), 1);
    EXPECT_EQ(press(session, "c"), 1);
    expect_clean_exit(mode_before);
    close_session(session);
  }
}

TEST_P(EndToEnd, WithoutATerminalEveryWaitEndsAtOnce) {
  session = launch({.with_terminal = false, .stdin_from_null = true});
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_EQ(session.wait_status, 0);
  const std::string number = report_number(session.output_text);
  EXPECT_EQ(session.output_text, whole_output(number));
  EXPECT_TRUE(number == "0" || number == "0.001") << number;
}

TEST_P(EndToEnd, FailsWithOneWhenTheOutputIsLost) {
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "standard output closed" : "standard output on a full disk");
    session = launch({.output = closed ? Output::closed : Output::file, .stdout_path = "/dev/full"});
    const termios mode_before = session.mode_at_start;
    // Nothing on the screen tells when a wait ends, so the three keys go in at once: keys typed
    // ahead end the waits that follow.
    ASSERT_TRUE(wait_for_key_wait(session, patience));
    type(session, "abc");
    ASSERT_TRUE(wait_for_exit(session, patience));
    EXPECT_TRUE(exited_with(session.wait_status, 1)) << session.wait_status;
    EXPECT_NE(session.error_text.find("cronometro: errore di scrittura su standard output: "),
              std::string::npos)
        << session.error_text;
    EXPECT_TRUE(mode_restored(session, mode_before));
    EXPECT_EQ(session.echoed.find("Premi"), std::string::npos) << "the text went to the terminal";
    close_session(session);
  }
}

// Waits until the program has stopped (SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP).
bool is_stopped_soon(PtySession& session) {
  return poll_until(
      session, [&] { return process_state(session.program) == 'T'; }, patience);
}

// A real-time signal where the system has them (Linux, FreeBSD, NetBSD), else a user one.
int late_signal() {
#ifdef SIGRTMIN
  return SIGRTMIN + 2;
#else
  return SIGUSR2;
#endif
}

// Something that befalls the program while it waits for its first key, and how it must end.
struct FaultCase {
  const char* name;
  LaunchOptions options;
  std::function<void(PtySession&, const termios& mode_before)> fault;
  std::function<bool(int wait_status)> ended_well;
};

std::function<void(PtySession&, const termios&)> send(int signal_number) {
  return [signal_number](PtySession& session, const termios&) {
    ASSERT_TRUE(wait_for_key_wait(session, patience));
    kill(session.program, signal_number);
  };
}

std::function<bool(int)> killed_by(int signal_number) {
  return [signal_number](int wait_status) { return killed_by(wait_status, signal_number); };
}

std::function<bool(int)> exited_with(int status) {
  return [status](int wait_status) { return exited_with(wait_status, status); };
}

// The keyboard protocol's entry that another program on the terminal pushed before the run: found on
// top after it, or the run popped one more than it pushed, or left its own.
const std::vector<int> OthersFlags = {5};
const std::string FlagPushed = "\x1b[>1u";

bool flag_pushed_soon(PtySession& session) {
  return poll_until(
      session, [&] { return session.heard.find(FlagPushed) != std::string::npos; }, patience);
}

// A stop during a wait gives the shell its mode back for the time of the stop; the continue sets raw
// mode again, and the keys work.
std::function<void(PtySession&, const termios&)> stop_and_continue(int signal_number) {
  return [signal_number](PtySession& session, const termios& mode_before) {
    ASSERT_TRUE(wait_for_key_wait(session, patience));
    kill(session.program, signal_number);
    ASSERT_TRUE(is_stopped_soon(session));
    EXPECT_TRUE(same_mode(terminal_mode(session), mode_before)) << "stopped with the terminal in raw mode";
    collect(session, 0ms);
    EXPECT_EQ(session.keyboard_flags, OthersFlags) << "stopped with the flag pushed";
    kill(session.program, SIGCONT);
    ASSERT_TRUE(wait_for_key_wait(session, patience)) << "the wait did not go on in raw mode";
    EXPECT_TRUE(poll_until(
        session, [&] { return session.keyboard_flags.size() == OthersFlags.size() + 1; }, patience))
        << "the flag was not pushed again";
    type(session, "abc");
  };
}

// A job started in the background stops as it first sets the mode, before touching the terminal;
// the signal that a shell's kill sends it then ends it, with the SIGCONT that comes along, and the
// mode the shell has set meanwhile stays: the program never got its own in, so it has none to give
// back.
std::function<void(PtySession&, const termios&)> kill_stopped_job(int signal_number) {
  return [signal_number](PtySession& session, const termios& mode_before) {
    ASSERT_TRUE(is_stopped_soon(session));
    EXPECT_TRUE(same_mode(terminal_mode(session), mode_before));
    termios shell_mode = mode_before;
    shell_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    tcsetattr(session.terminal, TCSANOW, &shell_mode);
    kill(session.program, signal_number);
    kill(session.program, SIGCONT);
    ASSERT_TRUE(poll_until(
        session, [&] { return process_state(session.program) == 0; }, patience));
    EXPECT_TRUE(same_mode(terminal_mode(session), shell_mode)) << "the shell's mode was changed";
    tcsetattr(session.terminal, TCSANOW, &mode_before);
  };
}

// A stopped job continued in the background (bg): it runs until a wait's read stops it again, before
// any prompt more, with the shell's mode on the terminal; then fg: the foreground, and SIGCONT, since
// the job is stopped, and the wait goes on in raw mode.
void bg_then_fg(PtySession& session, const termios& mode_before) {
  ASSERT_TRUE(is_stopped_soon(session));
  collect(session, 100ms);
  const std::string written = session.output_text;
  tell_shell(session, ShellCommand::take_foreground);
  tell_shell(session, ShellCommand::continue_job);
  poll_until(
      session, [&] { return process_state(session.program) != 'T'; }, 2s);
  ASSERT_TRUE(is_stopped_soon(session)) << "a wait in the background does not stop";
  collect(session, 100ms);
  EXPECT_EQ(session.output_text, written) << "a stop and a continue ended a wait";
  EXPECT_TRUE(same_mode(terminal_mode(session), mode_before));
  tell_shell(session, ShellCommand::give_foreground);
  tell_shell(session, ShellCommand::continue_job);
  ASSERT_TRUE(poll_until(
      session, [&] { return terminal_is_raw(session) && reading_terminal(session.program); }, patience));
}

// bash sends no SIGCONT to a job that runs: continued in the background, the wait stops as a
// background reader does, so that the shell's fg continues it, and raw mode comes back.
std::function<void(PtySession&, const termios&)> continue_in_background() {
  return [](PtySession& session, const termios& mode_before) {
    ASSERT_TRUE(wait_for_key_wait(session, patience));
    kill(session.program, SIGTSTP);
    ASSERT_NO_FATAL_FAILURE(bg_then_fg(session, mode_before));
    EXPECT_EQ(press(session, "a"), 1);
    EXPECT_EQ(session.echoed, "");
    type(session, "bc");
  };
}

const FaultCase FaultCases[] = {
    {"SIGTERM", {}, send(SIGTERM), killed_by(SIGTERM)},
    {"SIGHUP", {}, send(SIGHUP), killed_by(SIGHUP)},
    {"SIGINT", {}, send(SIGINT), killed_by(SIGINT)},
    {"SIGQUIT", {}, send(SIGQUIT), killed_by(SIGQUIT)},
    // Signals of each kind, a real-time one among them where the system has them.
    {"a signal ignored at start stays ignored",
     {.ignored_signals = {SIGHUP, SIGTERM, late_signal()}},
     [](PtySession& session, const termios&) {
       ASSERT_TRUE(wait_for_key_wait(session, patience));
       for (const int signal_number : {SIGHUP, SIGTERM, late_signal()}) {
         kill(session.program, signal_number);
       }
       type(session, "abc");
     },
     [](int wait_status) { return exited_with(wait_status, 0); }},
    {"the terminal hangs up",
     {},
     [](PtySession& session, const termios&) {
       ASSERT_TRUE(wait_for_key_wait(session, patience));
       close(session.terminal);
       session.terminal = -1;
     },
     // As the terminal's controlling process it gets SIGHUP; were that ignored, every read would fail.
     [](int wait_status) { return killed_by(wait_status, SIGHUP) || exited_with(wait_status, 0); }},
    {"the reader of standard output goes away",
     {},
     [](PtySession& session, const termios&) {
       ASSERT_TRUE(wait_for_key_wait(session, patience));
       close(session.output);
       session.output = -1;
       type(session, "abc");
     },
     [](int wait_status) { return exited_with(wait_status, 1); }},
    {"started in the background",
     {.job = Job::background},
     [](PtySession& session, const termios& mode_before) {
       // Changing the mode from the background stops it first: the terminal is never touched.
       ASSERT_TRUE(is_stopped_soon(session));
       EXPECT_TRUE(same_mode(terminal_mode(session), mode_before));
       kill(session.program, SIGKILL);
     },
     killed_by(SIGKILL)},
    {"started in the background, then killed",
     {.job = Job::background},
     kill_stopped_job(SIGTERM),
     killed_by(SIGTERM)},
    {"started in the background, then interrupted",
     {.job = Job::background},
     kill_stopped_job(SIGINT),
     killed_by(SIGINT)},
    {"started in the background, then hung up",
     {.job = Job::background},
     kill_stopped_job(SIGHUP),
     killed_by(SIGHUP)},
    {"stopped by SIGSTOP, the shell's mode put back, then continued",
     {.job = Job::foreground},
     [](PtySession& session, const termios& mode_before) {
       ASSERT_TRUE(wait_for_key_wait(session, patience));
       kill(session.program, SIGSTOP);
       ASSERT_TRUE(is_stopped_soon(session));
       // As a shell does when its job stops.
       tcsetattr(session.terminal, TCSANOW, &mode_before);
       kill(session.program, SIGCONT);
       ASSERT_TRUE(wait_for_key_wait(session, patience)) << "the wait did not go on in raw mode";
       type(session, "abc");
     },
     [](int wait_status) { return exited_with(wait_status, 0); }},
    {"stopped by SIGTSTP and continued",
     {.job = Job::foreground},
     stop_and_continue(SIGTSTP),
     exited_with(0)},
    // Sent by the system to a background job that reads or changes its terminal, or by anyone.
    {"stopped by SIGTTIN and continued",
     {.job = Job::foreground},
     stop_and_continue(SIGTTIN),
     exited_with(0)},
    {"stopped by SIGTTOU and continued",
     {.job = Job::foreground},
     stop_and_continue(SIGTTOU),
     exited_with(0)},
    {"stopped, continued in the background, then given the foreground",
     {.job = Job::foreground},
     continue_in_background(),
     exited_with(0)},
};

// Each case runs in a terminal that has the keyboard protocol, whose flags go with the mode: where
// the run got its raw mode in, the fault comes with the flag pushed.
void run_fault(PtySession& session, const FaultCase& c) {
  SCOPED_TRACE(c.name);
  LaunchOptions options = c.options;
  options.answers = Answers::kitty;
  options.keyboard_flags = OthersFlags;
  session = ::launch(Posix.command, options);
  const termios mode_before = session.mode_at_start;
  ASSERT_TRUE(wait_for_output(session, FirstPrompt, patience));
  if (options.job != Job::background) {
    ASSERT_TRUE(flag_pushed_soon(session)) << "heard " << decode_cases::printable(session.heard);
  }
  c.fault(session, mode_before);
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_TRUE(c.ended_well(session.wait_status)) << "wait status " << session.wait_status;
  if (session.terminal >= 0) {
    EXPECT_TRUE(mode_restored(session, mode_before));
    EXPECT_EQ(session.keyboard_flags, OthersFlags) << "heard " << decode_cases::printable(session.heard);
  }
  // Ending must not spin: a hangup in particular must not leave reads failing in a loop.
  EXPECT_LT(session.usage.ru_utime.tv_sec + session.usage.ru_stime.tv_sec, 1);
}

TEST_F(PosixTerminal, GivesTheTerminalBackWhateverEndsOrStopsAWait) {
  for (const FaultCase& c : FaultCases) {
    run_fault(session, c);
    close_session(session);
  }
}

// The codes that keycodes printed, one a line.
std::vector<int> printed_codes(const std::string& output) {
  std::vector<int> codes;
  for (const char* text = output.c_str(); *text != '\0';) {
    char* after = nullptr;
    const long code = std::strtol(text, &after, 10);
    if (after == text) {
      ++text;
      continue;
    }
    codes.push_back(static_cast<int>(code));
    text = after;
  }
  return codes;
}

// A key typed after a case marks where its codes end: the code of no case (the test checks it).
constexpr int marker = '%';

std::string shown(const std::vector<int>& codes) {
  std::string text;
  for (const int code : codes) {
    text += (text.empty() ? "" : " ") + std::to_string(code);
  }
  return "{" + text + "}";
}

// The marker typed well past the wait for the rest of a sequence (50 ms), so that it is a key of its
// own, and the codes the key-code probe printed before it, within the timeout.
std::vector<int> codes_before_the_marker(PtySession& session, Milliseconds timeout) {
  poll_until(
      session, [&] { return std::chrono::steady_clock::now() >= session.typed_at + 120ms; }, 120ms);
  type(session, std::string(1, marker));
  std::vector<int> codes;
  poll_until(
      session,
      [&] {
        codes = printed_codes(session.output_text);
        return std::find(codes.begin(), codes.end(), marker) != codes.end();
      },
      timeout);
  codes.erase(std::find(codes.begin(), codes.end(), marker), codes.end());
  return codes;
}

// The keyboard protocol, asked about once at the first wait: where the flags' answer comes before the
// attributes', flag 1 is pushed, and popped at the end, over another program's entry that stays;
// elsewhere nothing more is written. Whatever the terminal, the run's output holds the same bytes,
// in a pipe or a file, and a terminal that answers nothing holds the end no longer than the answers'
// bound (half a second: a hang is ten times that).
struct ProtocolTerminal {
  const char* name;
  Answers answers;
  std::string heard;
  bool to_file = false;
};

// ESC 7 saves the cursor just before the question, which some terminals read as a restore of it.
const std::string Question = "\x1b"
                             "7\x1b[?u\x1b[c";

const ProtocolTerminal ProtocolTerminals[] = {
    {"kitty", Answers::kitty, Question + "\x1b[>1u\x1b[<u"},
    {"kitty, the output in a file", Answers::kitty, Question + "\x1b[>1u\x1b[<u", true},
    {"a terminal without the protocol", Answers::attributes, Question},
    {"a terminal that answers nothing", Answers::nothing, Question},
};

TEST_F(PosixTerminal, AsksAboutTheKeyboardOnceAndLeavesTheFlagsAsFound) {
  char folder[] = "/tmp/cronometro-protocol-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/output";
  for (const ProtocolTerminal& terminal : ProtocolTerminals) {
    SCOPED_TRACE(terminal.name);
    session = launch({.output = terminal.to_file ? Output::file : Output::pipe,
                      .stdout_path = path,
                      .answers = terminal.answers,
                      .keyboard_flags = OthersFlags});
    const termios mode_before = session.mode_at_start;
    if (!terminal.to_file) {
      EXPECT_EQ(press(session, "a"), 1);
      EXPECT_EQ(press(session, "b"), 1);
    } else {
      ASSERT_TRUE(wait_for_key_wait(session, patience));
      type(session, "ab");
    }
    ASSERT_TRUE(wait_for_key_wait(session, patience));
    type(session, "c");
    const auto last_key = std::chrono::steady_clock::now();
    expect_clean_exit(mode_before);
    EXPECT_LT(std::chrono::steady_clock::now() - last_key, 5s) << "the end waited past the answers' bound";
    EXPECT_EQ(decode_cases::printable(session.heard), decode_cases::printable(terminal.heard));
    EXPECT_EQ(session.keyboard_flags, OthersFlags);
    std::string output = session.output_text;
    if (terminal.to_file) {
      std::ifstream file(path, std::ios::binary);
      output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(output, whole_output(report_number(output)));
    close_session(session);
  }
  unlink(path.c_str());
  rmdir(folder);
}

// The terminal's answers, written here by hand wherever they may come among keys and however their
// bytes are parted in time, are never keys: the key-code probe prints the codes of the keys alone.
struct AnswerTiming {
  const char* name;
  std::vector<std::pair<std::string, Milliseconds>> typed; // bytes, then a pause
  std::vector<int> codes;
};

const std::string KittyAnswers = "\x1b[?0u\x1b[?62;c";

const AnswerTiming AnswerTimings[] = {
    {"whole, before any key", {{KittyAnswers, 0ms}}, {}},
    {"a lone Esc just before them", {{"\x1b", 10ms}, {KittyAnswers, 0ms}}, {0x1B}},
    {"between two keys", {{"a", 0ms}, {KittyAnswers, 0ms}, {"b", 0ms}}, {'a', 'b'}},
    {"parted 100 ms a piece", {{"\x1b", 100ms}, {"[?0", 100ms}, {"u\x1b[?6", 100ms}, {"2;c", 0ms}}, {}},
    {"parted 100 ms a piece, keys between them",
     {{"\x1b[?0u", 100ms}, {"x", 100ms}, {"\x1b[?62;c", 0ms}},
     {'x'}},
    // Once they have come the protocol is on: CSI P is kitty's F1 then, not st's Delete.
    {"kitty's F1 just after them", {{KittyAnswers + "\x1b[P", 0ms}}, {0, 0x3B}},
};

// The key-code probe, its bytes typed at its first wait with their pauses, gives the case's codes;
// the terminal answers the question as `answers` says.
void expect_codes_of_typed(PtySession& session, const AnswerTiming& c, Answers answers) {
  SCOPED_TRACE(c.name);
  session = ::launch(program_command("CRONOMETRO_KEYCODES", KEYCODES_BINARY), {.answers = answers});
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  ASSERT_EQ(decode_cases::printable(session.heard), decode_cases::printable(Question));
  for (const auto& [bytes, pause] : c.typed) {
    type(session, bytes);
    collect_for(session, pause);
  }
  const std::vector<int> codes = codes_before_the_marker(session, patience);
  EXPECT_EQ(codes, c.codes) << shown(codes);
  close_session(session);
}

TEST_F(PosixTerminal, TakesNoAnswerOfTheTerminalForAKey) {
  for (const AnswerTiming& c : AnswerTimings) {
    expect_codes_of_typed(session, c, Answers::nothing);
  }
}

// What a terminal sends that is no key, as it reaches a wait: answers to another program's questions
// (a control string of any length), mouse reports, and a string whose end never comes. None ends a
// wait, and the keys after them do; Alt+P alone, whose ESC P begins a DCS string, is a key.
TEST_F(PosixTerminal, EndsNoWaitWithAReportOrAStringAndKeepsTheKeysAfterIt) {
  const std::string clipboard = decode_cases::clipboard_answer("\x07");
  const AnswerTiming Cases[] = {
      {"xterm's version string", {{"\x1bP>|XTerm(379)\x1b\\", 0ms}, {"a", 0ms}}, {'a'}},
      {"a status string and kitty's graphics answer at once",
       {{"\x1bP1$r0;1m\x1b\\\x1b_Gi=31;OK\x1b\\a", 0ms}},
       {'a'}},
      {"4 KB of a clipboard, in pieces",
       {{clipboard.substr(0, 1500), 20ms}, {clipboard.substr(1500), 0ms}, {"a", 0ms}},
       {'a'}},
      {"a click and its release, the wheel, in the normal encoding",
       {{"\x1b[M !!", 100ms}, {"\x1b[M#!!", 100ms}, {"\x1b[M`\xa0\x85", 100ms}, {"a", 0ms}},
       {'a'}},
      {"a click in the UTF-8 encoding, past column 95", {{"\x1b[M \xc4\x80!", 100ms}, {"a", 0ms}}, {'a'}},
      {"a string whose end never comes", {{"\x1bP1$r0;1m", 300ms}, {"a", 0ms}, {"b", 0ms}}, {'a', 'b'}},
      {"Alt+P, then a letter", {{"\x1bP", 300ms}, {"a", 0ms}}, {'P', 'a'}},
  };
  for (const AnswerTiming& c : Cases) {
    expect_codes_of_typed(session, c, Answers::attributes);
  }
}

// The answers still to come when the last key ends the run: the end takes them, within their bound,
// and they never reach the shell; a key typed before them goes with them, and those after them stay.
TEST_F(PosixTerminal, TakesTheAnswersThatComeAfterTheLastKey) {
  session = launch({.job = Job::foreground, .read_back = true, .answers = Answers::nothing});
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  type(session, "abcx" + KittyAnswers + "ls\r");
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_TRUE(exited_with(session.wait_status, 0)) << "wait status " << session.wait_status;
  EXPECT_EQ(decode_cases::printable(session.left_in_terminal), "ls\\x0a");
}

// Keys typed before the first wait: no question, since its answers would queue behind them, and the
// keys end the waits.
TEST_F(PosixTerminal, AsksNothingBehindKeysTypedAhead) {
  session =
      ::launch({"sh", "-c", "sleep 0.3; exec " + shell_words(Posix.command)}, {.answers = Answers::kitty});
  type(session, "abc");
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_TRUE(exited_with(session.wait_status, 0));
  EXPECT_EQ(session.output_text, whole_output(report_number(session.output_text)));
  EXPECT_EQ(decode_cases::printable(session.heard), "");
}

// Two runs one after the other, the first's answers late, past their bound: they reach the second
// run, which takes none of them for a key, and each run pops only what it pushed.
TEST_F(PosixTerminal, TakesNoLateAnswerOfAnEarlierRunForAKey) {
  const std::string program = shell_words(Posix.command);
  session = ::launch({"sh", "-c", program + "; " + program},
                     {.job = Job::foreground, .answers = Answers::nothing, .reads_show_waits = false});
  const auto count = [&](const std::string& text) {
    std::size_t found = 0;
    for (std::size_t at = session.output_text.find(text); at != std::string::npos;
         at = session.output_text.find(text, at + 1)) {
      ++found;
    }
    return found;
  };
  for (const char* key : {"a", "b", "c"}) {
    ASSERT_TRUE(wait_for_key_wait(session, patience));
    collect_for(session, 100ms);
    type(session, key);
  }
  ASSERT_TRUE(poll_until(
      session, [&] { return count(FirstPrompt) == 2; }, patience));
  type(session, KittyAnswers);
  collect_for(session, 300ms);
  EXPECT_EQ(count(SecondPrompt), 1u) << "the late answers ended a wait of the second run";
  type(session, "def");
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_EQ(count(ReportEnd), 2u);
}

// Whether the signal's default action ends a process, as the system tells: a child raises it with
// that action, and either dies of it, stops, or goes on.
bool ends_a_process_by_default(int signal_number) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
}

// Every signal from 1 to the last real-time one whose default action ends the process and that can
// be caught, taken from the system, not from the program's own table: a signal that the table
// leaves out is one the program dies of with the terminal raw.
std::vector<int> deadly_signals() {
#ifdef SIGRTMAX
  const int last = SIGRTMAX;
#else
  const int last = NSIG - 1;
#endif
  std::vector<int> signals;
  for (int signal_number = 1; signal_number <= last; ++signal_number) {
    // SIGKILL and SIGSTOP take no handler, nor do the signals this C library keeps for itself.
    struct sigaction probe {};
    probe.sa_handler = [](int) {};
    sigemptyset(&probe.sa_mask);
    struct sigaction previous {};
    if (sigaction(signal_number, &probe, &previous) != 0) {
      continue;
    }
    sigaction(signal_number, &previous, nullptr);
    if (ends_a_process_by_default(signal_number)) {
      signals.push_back(signal_number);
    }
  }
  // The portability suite names those that the program's own C library, or the emulator that runs
  // it, keeps for itself (musl's 32 to 34), where no program can catch them: they are left out, and
  // the suite says why.
  std::istringstream kept(std::getenv("CRONOMETRO_UNCATCHABLE_SIGNALS") != nullptr
                              ? std::getenv("CRONOMETRO_UNCATCHABLE_SIGNALS")
                              : "");
  for (int signal_number = 0; kept >> signal_number;) {
    signals.erase(std::remove(signals.begin(), signals.end(), signal_number), signals.end());
  }
  return signals;
}

// A failed write is an error to report, not the end of the process: these two go by unheeded.
bool reported_as_a_failed_write(int signal_number) {
  return signal_number == SIGPIPE || signal_number == SIGXFSZ;
}

TEST_F(PosixTerminal, DiesOfEveryDeadlySignalWithTheTerminalBack) {
  for (const int signal_number : deadly_signals()) {
    if (reported_as_a_failed_write(signal_number)) {
      run_fault(session, {strsignal(signal_number),
                          {},
                          [signal_number](PtySession& session, const termios& mode_before) {
                            send(signal_number)(session, mode_before);
                            type(session, "abc");
                          },
                          exited_with(0)});
    } else {
      run_fault(session, {strsignal(signal_number), {}, send(signal_number), killed_by(signal_number)});
    }
    close_session(session);
  }
}

TEST_F(PosixTerminal, ClearsTheInputFlagsThatWouldMakeOneKeyTwo) {
  const std::pair<tcflag_t, std::string> Cases[] = {
      {ISTRIP, "\xc3\xa9"}, // e acute, whose bytes would lose their eighth bit and become "C)"
      {PARMRK, "\xff"},     // doubled, to tell it from a parity mark
      {PARMRK | INPCK, "\xff"},
  };
  for (const auto& [flags, key] : Cases) {
    SCOPED_TRACE(decode_cases::printable(key));
    session = launch({.extra_input_flags = flags});
    const termios mode_before = session.mode_at_start;
    EXPECT_EQ(press(session, key), 1);
    EXPECT_EQ(press(session, key), 1);
    EXPECT_EQ(press(session, key), 1);
    expect_clean_exit(mode_before);
    close_session(session);
  }
}

// macOS's loader takes no LD_PRELOAD (it has a variable and rules of its own): the tests that
// preload a library are for the systems whose loader does, Linux and the BSDs.
#ifdef __APPLE__
#define SKIP_WITHOUT_PRELOAD() SKIP_OR_FAIL("macOS's loader takes no LD_PRELOAD")
#else
#define SKIP_WITHOUT_PRELOAD()
#endif

// Libraries preloaded into the program alone, in the order their calls come first, and the
// variables they read: each the one built beside the tests, or where the program tested is another
// machine's, the one of that name in its build (CRONOMETRO_PRELOAD_DIRECTORY). None: the variables
// alone. A preloaded library comes before the sanitizers' runtime, which AddressSanitizer takes for a
// fault unless told otherwise.
std::vector<std::string> preloading(const std::vector<std::string>& libraries,
                                    std::vector<std::string> variables) {
  if (libraries.empty()) {
    return variables;
  }
  const char* directory = std::getenv("CRONOMETRO_PRELOAD_DIRECTORY");
  std::string preload = "LD_PRELOAD=";
  for (const std::string& library : libraries) {
    preload += (&library == &libraries.front() ? "" : ":") +
               (directory != nullptr ? directory + library.substr(library.rfind('/')) : library);
  }
  const char* asan_options = std::getenv("ASAN_OPTIONS");
  variables.push_back(preload);
  variables.push_back(std::string("ASAN_OPTIONS=") + (asan_options != nullptr ? asan_options : "") +
                      ":verify_asan_link_order=0");
  return variables;
}

// The library that sends the signal at the step, before any others.
std::vector<std::string> at_step(const char* step, int signal_number, std::vector<std::string> others = {}) {
  others.insert(others.begin(), CONSOLE_STEP_SIGNAL_LIBRARY);
  return preloading(
      others, {std::string("CONSOLE_STEP=") + step, "CONSOLE_STEP_SIGNAL=" + std::to_string(signal_number)});
}

// The steps of a wait, each given a signal: a stop that comes back, and a signal that ends the
// process. Whatever the step, the terminal is never left raw, and a stop never leaves raw mode as the
// mode to give back.
TEST_F(PosixTerminal, GivesTheTerminalBackWhicheverStepASignalComesAt) {
  SKIP_WITHOUT_PRELOAD();
  for (int step = 0; step < console_step_count; ++step) {
    for (const int signal_number : {SIGTSTP, SIGTERM}) {
      SCOPED_TRACE(std::string("step ") + ConsoleSteps[step] + ", " + strsignal(signal_number));
      session = ::launch(program_command("CRONOMETRO_CONSOLE_STEPS", CONSOLE_STEPS_BINARY),
                         {.job = Job::foreground, .environment = at_step(ConsoleSteps[step], signal_number)});
      const termios mode_before = session.mode_at_start;
      int typed = 0;
      poll_until(
          session,
          [&] {
            if (has_exited(session)) {
              return true;
            }
            if (process_state(session.program) == 'T') {
              EXPECT_TRUE(same_mode(terminal_mode(session), mode_before)) << "stopped with the terminal raw";
              kill(session.program, SIGCONT);
              return false;
            }
            const auto codes = std::count(session.output_text.begin(), session.output_text.end(), '\n');
            if (typed < 2 && codes == typed && terminal_is_raw(session)) {
              type(session, typed == 0 ? "a" : "b");
              ++typed;
            }
            return false;
          },
          patience);
      ASSERT_TRUE(wait_for_exit(session, patience));
      if (signal_number == SIGTSTP) {
        EXPECT_TRUE(exited_with(session.wait_status, 0)) << "wait status " << session.wait_status;
        EXPECT_EQ(session.output_text, "97\n98\n");
      } else {
        EXPECT_TRUE(killed_by(session.wait_status, signal_number)) << "wait status " << session.wait_status;
      }
      EXPECT_TRUE(mode_restored(session, mode_before)) << "the terminal was left changed";
      close_session(session);
    }
  }
}

// Keys typed at the first prompt in pieces, a pause before each, and how many waits they end: one
// key however its bytes arrive, as long as each comes within the wait for the rest (50 ms).
struct PartedKeyCase {
  const char* name;
  std::vector<std::pair<Milliseconds, std::string>> pieces;
  int waits_ended;
};

const PartedKeyCase PartedKeyCases[] = {
    {"ESC, then [A 15 ms later: Up, two codes", {{0ms, "\x1b"}, {15ms, "[A"}}, 2},
    {"ESC [1;5A a byte every 30 ms: Ctrl+Up, two codes",
     {{0ms, "\x1b"}, {30ms, "["}, {30ms, "1"}, {30ms, ";"}, {30ms, "5"}, {30ms, "A"}},
     2},
    {"Esc, then [ 100 ms later: Esc and [", {{0ms, "\x1b"}, {100ms, "["}}, 2},
    {"ESC, then [A 100 ms later: Esc, [ and A", {{0ms, "\x1b"}, {100ms, "[A"}}, 3},
    {"Esc, then x 150 ms later: Esc and x, not Alt+x", {{0ms, "\x1b"}, {150ms, "x"}}, 2},
};

// The waits where poll takes terminals, as Linux's does, and where it refuses them, as macOS's does,
// by the libraries that make it so.
struct PollCase {
  const char* name;
  std::vector<std::string> libraries;
};

const PollCase PollCases[] = {
    {"poll takes terminals", {}},
    {"poll refuses terminals", {POLL_REFUSES_TERMINALS_LIBRARY}},
};

// A stop anywhere in the first wait before its key: at each step of the library's up to the sleep,
// or in the sleep itself (poll, or select where poll refuses terminals), sent from outside. Then a
// continue in the background (bg): the wait must stop as a background reader does, with no prompt
// written, since no key came; then fg and two keys, whose interval the report gives.
const char* const StepsBeforeTheKey[] = {"before_save", "after_save",  "before_set",
                                         "after_set",   "before_poll", "in the sleep"};

TEST_F(PosixTerminal, TakesNoStopAndContinueForAKeyWhereverTheStopComes) {
  SKIP_WITHOUT_PRELOAD();
  for (const auto& [poll_name, libraries] : PollCases) {
    for (const std::string step : StepsBeforeTheKey) {
      SCOPED_TRACE(std::string(poll_name) + ", stopped " + step);
      const bool in_the_sleep = step == "in the sleep";
      // A terminal that answers nothing: an answer that came after the stop would show on the shell's
      // terminal, as a real terminal's does within its round trip.
      session = launch({.job = Job::foreground,
                        .environment = in_the_sleep ? preloading(libraries, {})
                                                    : at_step(step.c_str(), SIGTSTP, libraries),
                        .answers = Answers::nothing});
      const termios mode_before = session.mode_at_start;
      if (in_the_sleep) {
        ASSERT_TRUE(wait_for_key_wait(session, patience));
        ASSERT_TRUE(poll_until(
            session, [&] { return reading_terminal(session.program); }, patience));
        kill(session.program, SIGTSTP);
      }
      ASSERT_NO_FATAL_FAILURE(bg_then_fg(session, mode_before));
      EXPECT_EQ(session.output_text, FirstPrompt);
      EXPECT_EQ(press(session, "a"), 1);
      const auto first = session.typed_at;
      std::this_thread::sleep_for(300ms);
      EXPECT_EQ(press(session, "b"), 1);
      const double typed = std::chrono::duration<double>(session.typed_at - first).count();
      const std::string number = report_number(session.output_text);
      ASSERT_FALSE(number.empty()) << session.output_text;
      EXPECT_NEAR(std::stod(number), typed, program.interval_tolerance) << "the interval is not the keys'";
      type(session, "c");
      expect_clean_exit(mode_before);
      close_session(session);
    }
  }
}
// The shell takes the terminal back between a later wait's look at the foreground and its set of raw
// mode, and sets a mode of its own: the set must stop the program (SIGTTOU) and leave the shell's
// mode, never put raw mode over it. In the foreground again the run goes on.
TEST_F(PosixTerminal, StopsRatherThanSetRawModeOverTheShellsWhenTheShellTakesTheTerminalFirst) {
  SKIP_WITHOUT_PRELOAD();
  session =
      launch({.job = Job::foreground,
              .environment = preloading({CONSOLE_STEP_SIGNAL_LIBRARY},
                                        {"CONSOLE_STEP=before_set_again", "CONSOLE_STEP_SHELL_TAKES=1"})});
  ASSERT_TRUE(wait_for_output(session, FirstPrompt, patience));
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  termios shell = terminal_mode(session);
  shell.c_lflag |= ICANON | ECHO;
  type(session, "a");
  ASSERT_TRUE(is_stopped_soon(session));
  EXPECT_TRUE(same_mode(terminal_mode(session), shell)) << "raw mode went over the shell's";
  tell_shell(session, ShellCommand::give_foreground);
  tell_shell(session, ShellCommand::continue_job);
  ASSERT_TRUE(poll_until(
      session, [&] { return terminal_is_raw(session) && reading_terminal(session.program); }, patience));
  EXPECT_EQ(press(session, "b"), 1);
  type(session, "c");
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_TRUE(exited_with(session.wait_status, 0)) << session.wait_status;
  EXPECT_TRUE(same_mode(terminal_mode(session), shell)) << "the shell's mode, left at the stop, is not back";
}

TEST_F(PosixTerminal, MakesOneKeyOfBytesThatComeWithinTheWaitForTheRest) {
  for (const auto& [poll_name, libraries] : PollCases)
    for (const PartedKeyCase& c : PartedKeyCases) {
      SCOPED_TRACE(std::string(poll_name) + ": " + c.name);
      session = launch({.environment = preloading(libraries, {})});
      ASSERT_TRUE(wait_for_output(session, FirstPrompt, patience));
      ASSERT_TRUE(wait_for_key_wait(session, patience));
      for (const auto& [pause, bytes] : c.pieces) {
        std::this_thread::sleep_for(pause);
        type(session, bytes);
      }
      poll_until(
          session, [&] { return waits_ended(session) >= c.waits_ended; }, patience);
      // Long enough for a wait that the bytes should not have ended to show that they did.
      poll_until(
          session, [&] { return has_exited(session); }, 300ms);
      EXPECT_EQ(waits_ended(session), c.waits_ended);
      close_session(session);
    }
}

// A lone Esc is known only when nothing follows it in time, but its moment is its press: the
// interval is as far from the truth as a letter's, well inside the 50 ms that the wait takes.
TEST_F(PosixTerminal, TimesAnEscAtItsPressNotAtTheEndOfTheWait) {
  const std::pair<const char*, const char*> Cases[] = {{"\x1b", "a"}, {"a", "\x1b"}};
  for (const auto& [poll_name, environment] : PollCases)
    for (const auto& [start, stop] : Cases) {
      SCOPED_TRACE(std::string(poll_name) + ": " + decode_cases::printable(start) + " then " +
                   decode_cases::printable(stop));
      session = launch({.environment = environment});
      ASSERT_EQ(press(session, start), 1);
      const auto first = session.typed_at;
      std::this_thread::sleep_for(300ms);
      ASSERT_EQ(press(session, stop), 1);
      const double injected = std::chrono::duration<double>(session.typed_at - first).count();
      EXPECT_NEAR(std::strtod(report_number(session.output_text).c_str(), nullptr), injected, 0.02);
      ASSERT_EQ(press(session, "c"), 1);
      ASSERT_TRUE(wait_for_exit(session, patience));
      close_session(session);
    }
}

// A lone Esc, and then a wait for a key, sleep where poll refuses terminals: the wait for the rest of
// the sequence ends in time, and neither spins.
TEST_F(PosixTerminal, SleepsInItsWaitsWherePollRefusesTerminals) {
  SKIP_WITHOUT_PRELOAD();
  session = launch({.environment = preloading({POLL_REFUSES_TERMINALS_LIBRARY}, {})});
  ASSERT_TRUE(wait_for_output(session, FirstPrompt, patience));
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  const long before = cpu_ticks(session.program);
  if (before < 0) {
    SKIP_OR_FAIL("this system does not tell a process's CPU time");
  }
  type(session, "\x1b");
  const auto typed = session.typed_at;
  ASSERT_TRUE(wait_for_output(session, SecondPrompt, patience));
  EXPECT_LT(std::chrono::steady_clock::now() - typed, 500ms)
      << "the Esc waited for more than the rest of a sequence";
  std::this_thread::sleep_for(1s);
  // One second is 100 ticks on Linux: a spinning wait uses them all.
  EXPECT_LT(cpu_ticks(session.program) - before, 20);
  EXPECT_EQ(press(session, "b"), 1);
  EXPECT_EQ(press(session, "c"), 1);
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_TRUE(exited_with(session.wait_status, 0));
}

// Keys typed while the program writes between two waits: the second prompt's write is held back,
// and the keys come meanwhile. They are the next wait's, none echoed, none a signal or flow control.
struct BetweenWaitsCase {
  const char* name;
  std::string key;
  Output output;
};

const BetweenWaitsCase BetweenWaitsCases[] = {
    {"a letter", "b", Output::pipe},
    {"Ctrl+C, not a signal", "\x03", Output::pipe},
    {"Ctrl+S, which does not stop the output to the terminal", "\x13", Output::terminal},
};

TEST_F(PosixTerminal, TakesKeysTypedBetweenWaitsAsTheNextWaitsWithoutEcho) {
  SKIP_WITHOUT_PRELOAD();
  for (const BetweenWaitsCase& c : BetweenWaitsCases) {
    SCOPED_TRACE(c.name);
    session =
        launch({.job = Job::foreground,
                .output = c.output,
                .environment = preloading({SLOW_WRITE_LIBRARY}, {"SLOW_WRITE_AT=2", "SLOW_WRITE_MS=400"})});
    const termios mode_before = session.mode_at_start;
    ASSERT_TRUE(wait_for_key_wait(session, patience));
    std::this_thread::sleep_for(50ms);
    type(session, "a");
    // The program has the first key and sleeps in the second prompt's write.
    std::this_thread::sleep_for(150ms);
    type(session, c.key);
    std::this_thread::sleep_for(500ms);
    type(session, "c");
    ASSERT_TRUE(wait_for_exit(session, patience)) << "the run did not end";
    EXPECT_TRUE(exited_with(session.wait_status, 0)) << "wait status " << session.wait_status;
    EXPECT_TRUE(mode_restored(session, mode_before));
    if (c.output == Output::pipe) {
      EXPECT_EQ(session.output_text, whole_output(report_number(session.output_text)));
      EXPECT_EQ(session.echoed, "") << "the terminal showed something";
    } else {
      // The run's own lines and nothing else, once the terminal's newline translation (CR LF for LF)
      // is taken back.
      std::string shown = session.echoed;
      for (std::size_t at = 0; (at = shown.find("\r\r\n", at)) != std::string::npos; ++at) {
        shown.erase(at, 1);
      }
      EXPECT_EQ(shown, whole_output(report_number(shown)));
    }
    close_session(session);
  }
}

// A shell with a line editor (busybox sh) holds the editor's mode while a job starts in the
// background, and puts its cooked mode back before it gives the job the foreground: that is the
// mode the run must give back.
TEST_F(PosixTerminal, GivesBackTheModeOfTheForegroundNotTheOneFoundInTheBackground) {
  session = launch({.job = Job::background, .cleared_local_flags = ICANON | ECHO | ISIG});
  ASSERT_TRUE(is_stopped_soon(session));
  termios cooked = session.mode_at_start;
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  tcsetattr(session.terminal, TCSANOW, &cooked);
  tell_shell(session, ShellCommand::give_foreground);
  tell_shell(session, ShellCommand::continue_job);
  EXPECT_EQ(press(session, "a"), 1);
  EXPECT_EQ(press(session, "b"), 1);
  EXPECT_EQ(press(session, "c"), 1);
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_TRUE(exited_with(session.wait_status, 0)) << "wait status " << session.wait_status;
  EXPECT_TRUE(same_mode(terminal_mode(session), cooked)) << "the editor's mode was given back";
}

// su to another user starts the program in a session of its own, where /dev/tty fails, and the
// terminal belongs to the login user, so its name cannot be opened either: the keys still come from
// the terminal on the standard descriptors. The program is copied where that user may run it.
TEST_F(PosixTerminal, ReadsTheTerminalOfAnotherUserUnderSu) {
  if (std::system("id nobody > /dev/null 2>&1") != 0 || std::system("command -v su > /dev/null") != 0) {
    SKIP_OR_FAIL("no user nobody or no su");
  }
  // Not a tool that is missing but a right the user lacks: skipped, and said, wherever nothing else may be.
  if (geteuid() != 0) {
    GTEST_SKIP() << "su to another user needs root";
  }
  const std::string folder = ::testing::TempDir() + "cronometro-su-" + std::to_string(getpid());
  const std::string copy = folder + "/cronometro";
  std::vector<std::string> command = Posix.command;
  ASSERT_EQ(std::system(("mkdir -p " + folder + " && chmod 755 " + folder + " && cp " + command.back() + " " +
                         copy + " && chmod 755 " + copy)
                            .c_str()),
            0);
  command.back() = copy;
  session = ::launch({"su", "nobody", "-s", "/bin/sh", "-c", shell_words(command)});
  const termios mode_before = session.mode_at_start;
  // The program is su's child's: its reads are not the launched process's, so a pause shows what a
  // key ended.
  ASSERT_TRUE(wait_for_output(session, FirstPrompt, patience));
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  EXPECT_EQ(press(session, "a", false), 1);
  EXPECT_EQ(press(session, "b", false), 1);
  EXPECT_EQ(press(session, "c", false), 1);
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_TRUE(exited_with(session.wait_status, 0)) << session.wait_status;
  EXPECT_EQ(session.output_text, whole_output(report_number(session.output_text)));
  EXPECT_TRUE(mode_restored(session, mode_before));
  std::system(("rm -rf " + folder).c_str());
}

// Closed at start, standard error must not become the terminal's descriptor: the terminal goes above
// 2, and the line that says why the output failed goes nowhere, never to the screen.
TEST_F(PosixTerminal, KeepsTheTerminalAboveTheStandardDescriptors) {
  session = ::launch({"sh", "-c", "exec " + shell_words(Posix.command) + " > /dev/full 2>&-"});
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  type(session, "abc");
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_TRUE(exited_with(session.wait_status, 1)) << session.wait_status;
  EXPECT_EQ(session.echoed.find("errore"), std::string::npos) << session.echoed;
}

// A terminal that hangs up where no SIGHUP comes: the terminal is no controlling one, as under
// setsid, or the shell forwards the hang-up late, and the system sends the job none. The read's end
// of file tells it, and the program ends by SIGHUP all the same, with no report. With SIGHUP
// ignored, the waits end at once, and a hang-up of standard output's terminal, even at the last
// wait, is status 1.
const std::pair<const char*, LaunchOptions> UntoldHangUpCases[] = {
    {"no controlling terminal", {.controlling_terminal = false}},
    {"a shell that forwards the hang-up late", {.job = Job::foreground, .shell_ignores_hang_up = true}},
};

TEST_F(PosixTerminal, EndsByAHangUpThatNoSignalTells) {
  for (const auto& [name, options] : UntoldHangUpCases) {
    SCOPED_TRACE(name);
    session = launch(options);
    ASSERT_TRUE(wait_for_output(session, FirstPrompt, patience));
    ASSERT_TRUE(wait_for_key_wait(session, patience));
    close(session.terminal);
    session.terminal = -1;
    ASSERT_TRUE(wait_for_exit(session, patience));
    EXPECT_TRUE(killed_by(session.wait_status, SIGHUP)) << session.wait_status;
    EXPECT_EQ(session.output_text, FirstPrompt);
    close_session(session);
  }
}

TEST_F(PosixTerminal, WithSigHupIgnoredFailsWhenStandardOutputsTerminalHangsUp) {
  // The hang-up at each wait: the last one writes nothing after it, so only the status tells.
  for (const bool controlling : {false, true}) {
    for (int wait = 0; wait < 3; ++wait) {
      SCOPED_TRACE(std::string(controlling ? "the controlling terminal" : "no controlling terminal") +
                   ", wait " + std::to_string(wait + 1));
      session = launch(
          {.controlling_terminal = controlling, .output = Output::terminal, .ignored_signals = {SIGHUP}});
      ASSERT_TRUE(wait_for_key_wait(session, patience));
      // The terminal turns each line end into CR CR LF: what shows is the words.
      const char* const shown[] = {"pulsante...", "seconda volta un pulsante...", " secondi."};
      type(session, std::string("ab").substr(0, static_cast<std::size_t>(wait)));
      ASSERT_TRUE(poll_until(
          session,
          [&] {
            return session.echoed.find(shown[wait]) != std::string::npos && reading_terminal(session.program);
          },
          patience));
      close(session.terminal);
      session.terminal = -1;
      ASSERT_TRUE(wait_for_exit(session, patience));
      EXPECT_TRUE(exited_with(session.wait_status, 1)) << session.wait_status;
      EXPECT_NE(session.error_text.find("Input/output error"), std::string::npos) << session.error_text;
      close_session(session);
    }
  }
}

// The shell takes the terminal back while the program waits (its job was put in the background, or
// the job that started it ended): the next key is the shell's. The wait stops before it reads, and
// in the foreground again it takes the key.
TEST_F(PosixTerminal, TakesNoKeyOnceTheShellHasTheTerminal) {
  session = launch({.job = Job::foreground});
  ASSERT_TRUE(wait_for_output(session, FirstPrompt, patience));
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  ASSERT_TRUE(poll_until(
      session, [&] { return reading_terminal(session.program); }, patience));
  tell_shell(session, ShellCommand::take_foreground);
  std::this_thread::sleep_for(50ms);
  type(session, "l");
  ASSERT_TRUE(is_stopped_soon(session)) << "the wait took the shell's key";
  EXPECT_EQ(session.output_text, FirstPrompt);
  tell_shell(session, ShellCommand::give_foreground);
  tell_shell(session, ShellCommand::continue_job);
  ASSERT_TRUE(wait_for_output(session, SecondPrompt, patience)) << "the key was lost";
  EXPECT_EQ(press(session, "b"), 1);
  EXPECT_EQ(press(session, "c"), 1);
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_TRUE(exited_with(session.wait_status, 0)) << session.wait_status;
}

// The shell, the session's leader, ends while the program waits in the foreground with SIGHUP
// ignored (nohup): the terminal leaves the session, and nothing of job control guards it any more.
// The key typed next is not the program's: the waits end, and the key stays in the terminal.
TEST_F(PosixTerminal, TakesNoKeyOnceItsSessionHasLostTheTerminal) {
  session = launch({.job = Job::foreground,
                    .ignored_signals = {SIGHUP},
                    .answers = Answers::kitty,
                    .keyboard_flags = OthersFlags});
  ASSERT_TRUE(wait_for_output(session, FirstPrompt, patience));
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  // The answers taken first: once the session has lost the terminal, no read takes them.
  ASSERT_TRUE(flag_pushed_soon(session));
  ASSERT_TRUE(poll_until(
      session, [&] { return reading_terminal(session.program); }, patience));
  tell_shell(session, ShellCommand::leave);
  ASSERT_TRUE(wait_for_exit(session, patience));
  type(session, "x\r");
  EXPECT_TRUE(poll_until(
      session,
      [&] {
        const char state = process_state(session.program);
        return state == 0 || state == 'Z';
      },
      patience))
      << "the program waits on a terminal its session lost";
  collect(session, 0ms);
  EXPECT_EQ(session.keyboard_flags, OthersFlags) << "heard " << decode_cases::printable(session.heard);
  const int slave = open(ptsname(session.terminal), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(slave, 0);
  char left[16];
  const ssize_t count = read(slave, left, sizeof left);
  close(slave);
  EXPECT_EQ(std::string(left, static_cast<std::size_t>(std::max<ssize_t>(count, 0))), "x\n")
      << "the program took a key typed after its session lost the terminal";
}

// A job started in a mode of the user's own (stty -echo), stopped, and brought back with fg by a shell
// that leaves its own mode in place (zsh, dash, busybox sh put theirs back at the stop, and keep it):
// the next key ends one wait, unechoed, and the mode given back at the end is the one the shell
// left, not the one the job started in.
TEST_F(PosixTerminal, WaitsInRawModeAfterFgWhateverModeItStartedIn) {
  session = launch({.job = Job::foreground, .cleared_local_flags = ECHO});
  ASSERT_TRUE(wait_for_output(session, FirstPrompt, patience));
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  kill(session.program, SIGSTOP);
  ASSERT_TRUE(is_stopped_soon(session));
  termios shell = session.mode_at_start;
  shell.c_lflag |= ECHO;
  tcsetattr(session.terminal, TCSANOW, &shell);
  tell_shell(session, ShellCommand::continue_job);
  ASSERT_TRUE(poll_until(
      session, [&] { return terminal_is_raw(session) && reading_terminal(session.program); }, patience));
  EXPECT_EQ(press(session, "a"), 1);
  EXPECT_EQ(press(session, "b"), 1);
  EXPECT_EQ(press(session, "c"), 1);
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_EQ(session.echoed, "") << "a key was echoed";
  EXPECT_TRUE(same_mode(terminal_mode(session), shell)) << "the mode the job started in came back";
}

// A session leader's process group is orphaned: the system discards a stop sent to it, and the run
// goes on, so the mode given back for the stop must be raw mode again at once.
TEST_F(PosixTerminal, GoesOnInRawModeAfterAStopThatTheSystemDiscards) {
  session = launch();
  ASSERT_TRUE(wait_for_output(session, FirstPrompt, patience));
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  kill(session.program, SIGTSTP);
  std::this_thread::sleep_for(100ms);
  EXPECT_NE(process_state(session.program), 'T');
  EXPECT_TRUE(terminal_is_raw(session)) << "the terminal was left cooked";
  EXPECT_EQ(press(session, "a"), 1);
  EXPECT_EQ(press(session, "b"), 1);
  EXPECT_EQ(press(session, "c"), 1);
  expect_clean_exit(session.mode_at_start);
}

// A job started in the background waits in tcdrain until it is in the foreground; a kernel that
// lets tcdrain through (NetBSD's, for an orphaned job), and SIGTTOU ignored, which lets a background
// job change the mode, must not make the run set raw mode on the shell's terminal.
TEST_F(PosixTerminal, SetsNoModeFromTheBackgroundWhereTcdrainLetsItThrough) {
  SKIP_WITHOUT_PRELOAD();
  session = launch({.job = Job::background,
                    .ignored_signals = {SIGTTOU},
                    .environment = preloading({TCDRAIN_LET_THROUGH_LIBRARY}, {})});
  poll_until(
      session, [&] { return has_exited(session) || process_state(session.program) == 'T'; }, patience);
  collect(session, 100ms);
  EXPECT_EQ(session.error_text.find("raw mode set from the background"), std::string::npos);
  EXPECT_TRUE(same_mode(terminal_mode(session), session.mode_at_start));
}

// Only the program's own raw mode is given back: a shell that took the terminal back while the last
// wait went on, and set its line editor's mode, keeps it when the run ends; and so does another
// program's raw mode that differs from the run's in the input flags alone.
TEST_F(PosixTerminal, GivesTheModeBackOnlyOverItsOwnRawMode) {
  const std::pair<const char*, std::function<termios(const termios& start, const termios& raw)>> Others[] = {
      {"a shell's line editor",
       [](const termios& start, const termios&) {
         termios editor = start;
         editor.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
         return editor;
       }},
      {"another program's raw mode, without ICRNL",
       [](const termios&, const termios& raw) {
         termios other = raw;
         other.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
         return other;
       }},
  };
  for (const auto& [name, make_other] : Others) {
    SCOPED_TRACE(name);
    session = launch();
    EXPECT_EQ(press(session, "a"), 1);
    EXPECT_EQ(press(session, "b"), 1);
    const termios other = make_other(session.mode_at_start, terminal_mode(session));
    tcsetattr(session.terminal, TCSANOW, &other);
    type(session, "c");
    ASSERT_TRUE(wait_for_exit(session, patience));
    EXPECT_TRUE(same_mode(terminal_mode(session), other)) << "the saved mode went over another's";
    close_session(session);
  }
}

// A run that outlives the job that started it: the shell takes the terminal back and reads a line
// in a mode of its own, and the run is left in an orphaned background group, whose reads and changes
// of mode job control refuses for good. The line is the shell's, every key of it, and the shell's
// mode stays its own. The run takes no key and writes nothing more: it ends with status 1 and says
// why, whether the refusal comes at its first wait's read or at its first save, and whether or not
// a key is typed. A subshell reports its status, as the run is no child of the stand-in shell.
struct OrphanedCase {
  const char* name;
  const char* before;
  const char* after;
};

const OrphanedCase OrphanedCases[] = {
    {"orphaned during its first wait (sh -c 'cronometro & sleep 0.3')", "(",
     "; echo \"status $?\" >&2) & sleep 0.3"},
    {"orphaned before its first wait", "(sleep 0.3; ", "; echo \"status $?\" >&2) &"},
};

// A run left in an orphaned group pops the flag it pushed, as no shell that leaves the protocol
// alone would: the entry of another program's stays on top.
TEST_F(PosixTerminal, PopsItsFlagWhenLeftInAnOrphanedGroup) {
  session = ::launch({"sh", "-c", "(" + shell_words(Posix.command) + "; echo \"status $?\" >&2) & sleep 0.3"},
                     {.job = Job::foreground,
                      .shell_reads_a_line = true,
                      .answers = Answers::kitty,
                      .keyboard_flags = OthersFlags});
  ASSERT_TRUE(flag_pushed_soon(session));
  ASSERT_TRUE(poll_until(
      session, [&] { return session.error_text.find("status ") != std::string::npos; }, patience));
  type(session, "ls\r");
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_EQ(session.error_text.find("status 1"), session.error_text.find("status "));
  EXPECT_EQ(session.keyboard_flags, OthersFlags) << "heard " << decode_cases::printable(session.heard);
}

TEST_F(PosixTerminal, EndsWithAFailureWhenLeftInAnOrphanedGroup) {
  for (const OrphanedCase& c : OrphanedCases) {
    SCOPED_TRACE(c.name);
    session = ::launch({"sh", "-c", c.before + shell_words(Posix.command) + c.after},
                       {.job = Job::foreground, .shell_reads_a_line = true});
    termios editor = session.mode_at_start;
    editor.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    ASSERT_TRUE(poll_until(
        session, [&] { return session.left_in_terminal == "$ "; }, patience));
    ASSERT_TRUE(wait_for_output(session, FirstPrompt, patience));
    // A wait looks again where the program stands each second: it ends with no key typed.
    ASSERT_TRUE(poll_until(
        session, [&] { return session.error_text.find("status ") != std::string::npos; }, patience))
        << "the run waits on in an orphaned group";
    type(session, "ls\r");
    ASSERT_TRUE(wait_for_exit(session, patience));
    collect(session, 100ms);
    EXPECT_EQ(session.left_in_terminal, "$ ls\n") << "the run took the shell's keys";
    EXPECT_TRUE(same_mode(terminal_mode(session), editor)) << "the run gave its mode back over the shell's";
    EXPECT_EQ(session.output_text, FirstPrompt) << "the run wrote on after the refusal";
    EXPECT_EQ(session.error_text,
              "cronometro: il terminale rifiuta la lettura a un gruppo di processi orfano\n"
              "status 1\n");
    close_session(session);
  }
}

// Two runs on one terminal, each saving the mode it finds and giving one back: whichever ends last,
// the terminal is left in the mode it had before either began, and each pops only the keyboard flag
// it pushed, if any: another program's entry stays on top. Their keys go to either; each run
// takes three. A run that waits while the other gives the terminal its cooked mode back waits for a
// line: Enter ends a wait in either mode. The race between the two is why it runs a few times.
TEST_F(PosixTerminal, TwoRunsOnOneTerminalLeaveItsModeAsItWas) {
  const std::string program = shell_words(Posix.command);
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    session =
        ::launch({"sh", "-c", program + " | " + program + " > /dev/null"}, {.job = Job::foreground,
                                                                            .answers = Answers::kitty,
                                                                            .keyboard_flags = OthersFlags,
                                                                            .reads_show_waits = false});
    const termios mode_before = session.mode_at_start;
    ASSERT_TRUE(wait_for_key_wait(session, patience));
    for (int key = 0; key < 20 && !has_exited(session); ++key) {
      collect_for(session, 100ms);
      type(session, "\r");
    }
    ASSERT_TRUE(wait_for_exit(session, patience));
    EXPECT_TRUE(same_mode(terminal_mode(session), mode_before)) << "the terminal was left raw";
    EXPECT_EQ(session.keyboard_flags, OthersFlags) << "heard " << decode_cases::printable(session.heard);
    close_session(session);
  }
}

// cronometro | cronometro: the two runs share the keys, and no answer of the terminal's is one of
// them. Each run says on standard error when it has ended: the first may end after the third key
// typed, the second only after the sixth. Whichever ends last, the mode and the stack of flags are as
// found. Rounds five at a time, a key every 150 ms, from pause after the runs' first waits. The keys
// are letters, which the line editor holds back where the first run to end gives the shell's mode
// back under the other's wait (Enter would end the line and let them through): the other takes raw
// mode back and gets them.
void type_into_two_runs(Answers answers, int rounds, std::chrono::milliseconds pause) {
  const std::string program = shell_words(Posix.command);
  const std::string pipeline =
      "{ " + program + "; echo ended >&2; } | { " + program + " > /dev/null; echo ended >&2; }";
  constexpr int at_once = 5;
  for (int first = 0; first < rounds; first += at_once) {
    std::vector<PtySession> runs;
    for (int round = 0; round < at_once; ++round) {
      runs.push_back(::launch({"sh", "-c", pipeline}, {.job = Job::foreground,
                                                       .answers = answers,
                                                       .keyboard_flags = OthersFlags,
                                                       .reads_show_waits = false}));
    }
    std::vector<std::vector<int>> ends(runs.size()); // the keys typed by each end
    for (PtySession& run : runs) {
      ASSERT_TRUE(wait_for_key_wait(run, patience));
    }
    std::this_thread::sleep_for(pause);
    for (int typed = 0; typed < 20; ++typed) {
      std::this_thread::sleep_for(150ms);
      bool all_ended = true;
      for (std::size_t at = 0; at < runs.size(); ++at) {
        collect(runs[at], 0ms);
        std::size_t found = 0;
        for (std::size_t pos = runs[at].error_text.find("ended"); pos != std::string::npos;
             pos = runs[at].error_text.find("ended", pos + 1)) {
          ++found;
        }
        while (ends[at].size() < found) {
          ends[at].push_back(typed);
        }
        if (ends[at].size() < 2) {
          all_ended = false;
          type(runs[at], "a");
        }
      }
      if (all_ended) {
        break;
      }
    }
    for (std::size_t at = 0; at < runs.size(); ++at) {
      SCOPED_TRACE("round " + std::to_string(first + static_cast<int>(at)) +
                   (answers == Answers::kitty        ? ", kitty"
                    : answers == Answers::attributes ? ", the attributes"
                                                     : ", no answer"));
      EXPECT_TRUE(wait_for_exit(runs[at], patience));
      ASSERT_EQ(ends[at].size(), 2u) << runs[at].error_text << "heard "
                                     << decode_cases::printable(runs[at].heard);
      EXPECT_GE(ends[at][0], 3) << "a run ended before its three keys; heard "
                                << decode_cases::printable(runs[at].heard);
      EXPECT_GE(ends[at][1], 6) << "both runs ended before six keys";
      EXPECT_TRUE(same_mode(terminal_mode(runs[at]), runs[at].mode_at_start)) << "the terminal was left raw";
      EXPECT_EQ(runs[at].keyboard_flags, OthersFlags) << "heard " << decode_cases::printable(runs[at].heard);
      close_session(runs[at]);
    }
  }
}

// Fifty rounds in a terminal that answers as kitty does, and fifty in one that answers the
// attributes alone, the keys typed from the first wait on.
TEST_F(PosixTerminal, TakesNoAnswerForAKeyWhereTwoRunsReadOneTerminal) {
  for (const Answers answers : {Answers::kitty, Answers::attributes}) {
    type_into_two_runs(answers, 50, 0ms);
  }
}

// The keys typed once the run that found the other's raw mode has let the answers pass and reads in
// that mode: the first run to end gives the shell's mode back in the middle of the other's wait.
TEST_F(PosixTerminal, TakesTheKeysLeftWhereTheOtherRunGaveTheModeBack) {
  for (const Answers answers : {Answers::kitty, Answers::nothing}) {
    type_into_two_runs(answers, 10, 1500ms);
  }
}

const std::string EndedMark = "ended\n";

// How many of the runs' waits have ended, told by what each run writes to standard error: the second
// prompt at its first wait's end, the report at its second's, "ended" at its last's.
int runs_waits_ended(const std::string& text) {
  int ended = 0;
  for (const std::string* mark : {&SecondPrompt, &ReportEnd, &EndedMark}) {
    for (std::size_t at = text.find(*mark); at != std::string::npos; at = text.find(*mark, at + 1)) {
      ++ended;
    }
  }
  return ended;
}

// One run of a pipeline, its first set of raw mode held back (as a loaded machine holds a process up
// between its look at the mode and its set), its text on standard error, and "ended" after it.
std::string held_run(Milliseconds hold, Milliseconds start_after = 0ms) {
  std::string command = "env";
  for (const std::string& variable :
       preloading({CONSOLE_STEP_SIGNAL_LIBRARY}, {"CONSOLE_HOLD_SET_MS=" + std::to_string(hold.count())})) {
    command += " '" + variable + "'";
  }
  const std::string sleep =
      start_after > 0ms ? "sleep " + std::to_string(static_cast<double>(start_after.count()) / 1000) + "; "
                        : "";
  return "{ " + sleep + command + " " + shell_words(Posix.command) + " >&2; echo ended >&2; }";
}

// Runs of one pipeline on one terminal that answers as kitty does, each held up as its case says: one
// run asks, no wait ends before a key is typed, nor more waits than keys typed (an answer taken for a
// key would), every run ends within its share of keys, and the mode and the stack of flags end as
// found. Rounds
// five at a time, a letter every 150 ms once every run has had time to set its raw mode.
struct HeldRuns {
  std::vector<Milliseconds> holds; // each run's first set held back this long
  Milliseconds middle_after = 0ms; // the middle run of three starts this much later
};

void type_into_held_runs(const std::vector<HeldRuns>& rounds, int keys_each) {
  constexpr std::size_t at_once = 5;
  for (std::size_t first = 0; first < rounds.size(); first += at_once) {
    std::vector<PtySession> sessions;
    std::vector<int> typed;
    const std::size_t last = std::min(rounds.size(), first + at_once);
    for (std::size_t round = first; round < last; ++round) {
      std::string pipeline;
      for (std::size_t run = 0; run < rounds[round].holds.size(); ++run) {
        const bool middle = rounds[round].holds.size() == 3 && run == 1;
        pipeline += (run == 0 ? "" : " | ") +
                    held_run(rounds[round].holds[run], middle ? rounds[round].middle_after : 0ms);
      }
      sessions.push_back(::launch({"sh", "-c", pipeline}, {.job = Job::foreground,
                                                           .answers = Answers::kitty,
                                                           .keyboard_flags = OthersFlags,
                                                           .reads_show_waits = false}));
      typed.push_back(0);
    }
    for (PtySession& session : sessions) {
      ASSERT_TRUE(wait_for_key_wait(session, patience));
    }
    collect_for(sessions.back(), 1000ms);
    for (int key = 0; key < 20; ++key) {
      bool all_ended = true;
      for (std::size_t at = 0; at < sessions.size(); ++at) {
        PtySession& session = sessions[at];
        const int runs = static_cast<int>(rounds[first + at].holds.size());
        collect(session, 0ms);
        const int ended = runs_waits_ended(session.error_text);
        EXPECT_LE(ended, typed[at]) << "round " << first + at << ": a wait ended with no key; heard "
                                    << decode_cases::printable(session.heard);
        if (ended < 3 * runs) {
          all_ended = false;
          type(session, "a");
          ++typed[at];
        }
      }
      if (all_ended) {
        break;
      }
      std::this_thread::sleep_for(150ms);
    }
    for (std::size_t at = 0; at < sessions.size(); ++at) {
      PtySession& session = sessions[at];
      const HeldRuns& round = rounds[first + at];
      std::string holds;
      for (const Milliseconds hold : round.holds) {
        holds += std::to_string(hold.count()) + " ms ";
      }
      SCOPED_TRACE("round " + std::to_string(first + at) + ", held " + holds + "middle after " +
                   std::to_string(round.middle_after.count()) + " ms");
      ASSERT_TRUE(wait_for_exit(session, patience)) << session.error_text;
      EXPECT_EQ(runs_waits_ended(session.error_text), 3 * static_cast<int>(round.holds.size()));
      std::size_t asked = 0;
      for (std::size_t pos = session.heard.find(Question); pos != std::string::npos;
           pos = session.heard.find(Question, pos + 1)) {
        ++asked;
      }
      EXPECT_EQ(asked, 1u) << "heard " << decode_cases::printable(session.heard);
      EXPECT_LE(typed[at], keys_each * static_cast<int>(round.holds.size()))
          << "the runs took more keys than their share";
      EXPECT_TRUE(same_mode(terminal_mode(session), session.mode_at_start)) << "the terminal was left raw";
      EXPECT_EQ(session.keyboard_flags, OthersFlags) << "heard " << decode_cases::printable(session.heard);
      close_session(session);
    }
  }
}

// cronometro | cronometro, each run's first set held back by 0 to 80 ms, every pair of five steps.
TEST_F(PosixTerminal, TwoRunsAskOnceHoweverEitherIsHeldUp) {
  SKIP_WITHOUT_PRELOAD();
  std::vector<HeldRuns> rounds;
  for (const Milliseconds first : {0ms, 20ms, 40ms, 60ms, 80ms}) {
    for (const Milliseconds second : {0ms, 20ms, 40ms, 60ms, 80ms}) {
      rounds.push_back({{first, second}});
    }
  }
  type_into_held_runs(rounds, 6);
}

// Three runs, the middle one started up to 0.6 s later than the others, each held up too.
TEST_F(PosixTerminal, ThreeRunsAskOnceHoweverEachIsHeldUp) {
  SKIP_WITHOUT_PRELOAD();
  std::vector<HeldRuns> rounds;
  for (const Milliseconds after : {0ms, 150ms, 300ms, 450ms, 600ms}) {
    rounds.push_back({{0ms, 40ms, 80ms}, after});
    rounds.push_back({{80ms, 0ms, 40ms}, after});
  }
  type_into_held_runs(rounds, 6);
}

// A live process for a run's mark that is not the run's: one whose id agrees with the run's modulo
// 254, as a mark of one byte made from it would have, or any. Killed by the caller.
pid_t other_live_process(pid_t agreeing_with = 0) {
  for (int tries = 0; tries < 100000; ++tries) {
    const pid_t child = fork();
    if (child == 0) {
      pause();
      _exit(0);
    }
    if (child < 0 || agreeing_with == 0 || child % 254 == agreeing_with % 254) {
      return child;
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return -1;
}

// Another run's raw mode, as that run would set it over this one's: the terminal's mode with the mark
// of the live process other. The mode set.
termios set_another_runs_mode(PtySession& session, pid_t other) {
  termios others_mode = terminal_mode(session);
  put_run_mark(others_mode, other);
  tcsetattr(session.terminal, TCSANOW, &others_mode);
  return others_mode;
}

// Another run's raw mode, by its mark, comes over this run's in its wait, as when two runs that both
// looked before either set share a terminal: this run reads nothing while it holds and pops its flag,
// and once that run gives the shell's mode back, raw mode is back within 50 ms (figure recorded), the
// key typed meanwhile ends the wait, and no key is echoed. The other run's id agrees with this one's
// modulo 254 in one case, where a mark of one byte would have been the same.
TEST_F(PosixTerminal, GivesWayWhileAnotherRunsRawModeHoldsAndTakesTheTerminalBackAtItsEnd) {
  for (const bool agreeing : {false, true}) {
    SCOPED_TRACE(agreeing ? "an id that agrees modulo 254" : "another id");
    session = launch({.job = Job::foreground, .answers = Answers::kitty, .keyboard_flags = OthersFlags});
    ASSERT_TRUE(wait_for_key_wait(session, patience));
    ASSERT_TRUE(flag_pushed_soon(session));
    const pid_t other = other_live_process(agreeing ? session.program : 0);
    ASSERT_GT(other, 0);
    set_another_runs_mode(session, other);
    type(session, "x");
    collect_for(session, 300ms);
    EXPECT_EQ(waits_ended(session), 0) << "the run read while another run's raw mode held";
    EXPECT_EQ(session.keyboard_flags, OthersFlags) << "the flag stayed over another run's raw mode";
    tcsetattr(session.terminal, TCSANOW, &session.mode_at_start);
    const auto given_back = std::chrono::steady_clock::now();
    ASSERT_TRUE(poll_until(
        session, [&] { return run_marked(terminal_mode(session)) == session.program; }, patience));
    const auto took = std::chrono::steady_clock::now() - given_back;
    RecordProperty(agreeing ? "raw_mode_back_us_agreeing" : "raw_mode_back_us",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    EXPECT_LT(took, 500ms) << "raw mode came back late";
    ASSERT_TRUE(poll_until(
        session, [&] { return waits_ended(session) == 1; }, patience));
    EXPECT_EQ(press(session, "b"), 1);
    type(session, "c");
    expect_clean_exit(session.mode_at_start);
    EXPECT_EQ(session.keyboard_flags, OthersFlags);
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    close_session(session);
  }
}

// The flags' answer comes while another run's raw mode holds: the flag is not pushed over it. That
// run then gives the shell's mode back, and this one ends with the flags as found.
TEST_F(PosixTerminal, PushesNoFlagOverAnotherRunsRawMode) {
  session = launch({.job = Job::foreground,
                    .answers = Answers::kitty,
                    .answer_delay = 300ms,
                    .keyboard_flags = OthersFlags});
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  const pid_t other = other_live_process();
  ASSERT_GT(other, 0);
  set_another_runs_mode(session, other);
  collect_for(session, 600ms);
  EXPECT_EQ(session.heard.find(FlagPushed), std::string::npos) << "the flag went over another run's mode";
  tcsetattr(session.terminal, TCSANOW, &session.mode_at_start);
  ASSERT_TRUE(poll_until(
      session, [&] { return run_marked(terminal_mode(session)) == session.program; }, patience));
  type(session, "abc");
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_TRUE(exited_with(session.wait_status, 0)) << "wait status " << session.wait_status;
  EXPECT_TRUE(same_mode(terminal_mode(session), session.mode_at_start));
  EXPECT_EQ(session.keyboard_flags, OthersFlags);
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
}

// A mode that the user set before the run, as a script that reads keys itself sets it (line editing
// and echo off, signals and flow control on), or stty raw -echo: the run sets its raw mode over it,
// so that Ctrl+C, Ctrl+\, Ctrl+S and Ctrl+Z each end a wait, asks the terminal nothing, as another
// program may read keys in such a mode, and gives that very mode back.
struct UsersMode {
  const char* name;
  tcflag_t input, output, local; // the flags cleared from a login shell's mode
};

const UsersMode UsersModes[] = {
    {"stty -icanon -echo", 0, 0, ICANON | ECHO},
    {"stty raw -echo", ICRNL | IXON, OPOST, ICANON | ECHO | ISIG | IEXTEN},
};

TEST_F(PosixTerminal, SetsItsRawModeOverTheUsersOwnAndGivesThatBack) {
  for (const UsersMode& mode : UsersModes) {
    for (const char* key : {"\x03", "\x1c", "\x13", "\x1a"}) {
      SCOPED_TRACE(std::string(mode.name) + ", " + decode_cases::printable(key));
      session = launch({.job = Job::foreground,
                        .cleared_local_flags = mode.local,
                        .answers = Answers::kitty,
                        .cleared_input_flags = mode.input,
                        .cleared_output_flags = mode.output});
      ASSERT_TRUE(poll_until(
          session, [&] { return run_marked(terminal_mode(session)) == session.program; }, patience))
          << "no raw mode of the run's";
      EXPECT_EQ(press(session, key), 1);
      EXPECT_EQ(press(session, "b"), 1);
      type(session, "c");
      ASSERT_TRUE(wait_for_exit(session, patience));
      EXPECT_TRUE(exited_with(session.wait_status, 0)) << "wait status " << session.wait_status;
      EXPECT_TRUE(same_mode(terminal_mode(session), session.mode_at_start)) << "the user's mode is not back";
      EXPECT_EQ(decode_cases::printable(session.heard), "") << "the run asked the terminal";
      close_session(session);
    }
  }
}

// The keyboard protocol's pop fails at the end, as on a terminal that takes nothing more: the run says
// so on standard error, with the mend, and ends with status 1, its entry left on the stack.
TEST_F(PosixTerminal, FailsAndSaysSoWhereItsFlagCannotBePopped) {
  SKIP_WITHOUT_PRELOAD();
  session = launch({.job = Job::foreground,
                    .environment = preloading({CONSOLE_STEP_SIGNAL_LIBRARY}, {"CONSOLE_POP_FAILS=1"}),
                    .answers = Answers::kitty,
                    .keyboard_flags = OthersFlags});
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  ASSERT_TRUE(flag_pushed_soon(session));
  type(session, "abc");
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_TRUE(exited_with(session.wait_status, 1)) << "wait status " << session.wait_status;
  EXPECT_EQ(session.error_text,
            "cronometro: il terminale resta nel protocollo della tastiera; printf '\\e[<u' lo ripristina\n");
  std::vector<int> left = OthersFlags;
  left.push_back(1);
  EXPECT_EQ(session.keyboard_flags, left);
  EXPECT_TRUE(same_mode(terminal_mode(session), session.mode_at_start));
}

// The shell takes the terminal back just after the last key's read, before the end begins its wait
// for the answers of a terminal that answers nothing: the end looks where the program stands before
// it sleeps, and so ends at once, where it would otherwise sleep out the rest of the answers' bound.
TEST_F(PosixTerminal, EndsAtOnceWhereTheShellTookTheTerminalBeforeTheEndsWait) {
  SKIP_WITHOUT_PRELOAD();
  session = launch({.job = Job::foreground,
                    .environment = preloading(
                        {CONSOLE_STEP_SIGNAL_LIBRARY},
                        {"CONSOLE_STEP=after_read", "CONSOLE_STEP_COUNT=3", "CONSOLE_STEP_SHELL_TAKES=1"}),
                    .answers = Answers::nothing});
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  type(session, "abc");
  const auto typed = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_for_exit(session, patience));
  const auto took = std::chrono::steady_clock::now() - typed;
  EXPECT_TRUE(exited_with(session.wait_status, 0)) << "wait status " << session.wait_status;
  EXPECT_LT(took, 500ms) << "the end slept in the background";
}

// Another program gives the shell's mode back while the run waits with its flag pushed, as the first
// run of cronometro | cronometro does as it ends: whatever then ends or stops the run, its flag goes,
// and the entry of another program's stays.
struct AfterAnothersEndCase {
  const char* name;
  std::function<void(PtySession&)> end;
  std::function<bool(int)> ended_well;
};

const AfterAnothersEndCase AfterAnothersEndCases[] = {
    {"its keys", [](PtySession& session) { type(session, "\r\r\r"); }, exited_with(0)},
    {"SIGTERM", [](PtySession& session) { kill(session.program, SIGTERM); }, killed_by(SIGTERM)},
    {"SIGINT", [](PtySession& session) { kill(session.program, SIGINT); }, killed_by(SIGINT)},
    {"SIGHUP", [](PtySession& session) { kill(session.program, SIGHUP); }, killed_by(SIGHUP)},
    {"SIGTSTP, then continued",
     [](PtySession& session) {
       kill(session.program, SIGTSTP);
       ASSERT_TRUE(is_stopped_soon(session));
       collect(session, 0ms);
       EXPECT_EQ(session.keyboard_flags, OthersFlags) << "stopped with the flag pushed";
       kill(session.program, SIGCONT);
       type(session, "\r\r\r");
     },
     exited_with(0)},
};

TEST_F(PosixTerminal, PopsItsFlagWhateverEndsItAfterAnotherGaveTheModeBack) {
  for (const AfterAnothersEndCase& c : AfterAnothersEndCases) {
    SCOPED_TRACE(c.name);
    session = launch({.job = Job::foreground, .answers = Answers::kitty, .keyboard_flags = OthersFlags});
    const termios mode_before = session.mode_at_start;
    ASSERT_TRUE(wait_for_key_wait(session, patience));
    ASSERT_TRUE(flag_pushed_soon(session));
    tcsetattr(session.terminal, TCSANOW, &mode_before);
    c.end(session);
    ASSERT_TRUE(wait_for_exit(session, patience));
    EXPECT_TRUE(c.ended_well(session.wait_status)) << "wait status " << session.wait_status;
    EXPECT_TRUE(same_mode(terminal_mode(session), mode_before));
    EXPECT_EQ(session.keyboard_flags, OthersFlags) << "heard " << decode_cases::printable(session.heard);
    close_session(session);
  }
}

// Whatever ends or stops the run, its flag is popped while its raw mode still holds: a key typed
// between a mode given back first and the pop would reach the shell's line editor as the
// protocol's sequence (Ctrl+C as CSI 99;5u, no signal). The library tells of a pop that comes after.
TEST_F(PosixTerminal, PopsItsFlagBeforeItGivesTheModeBack) {
  SKIP_WITHOUT_PRELOAD();
  for (const AfterAnothersEndCase& c : AfterAnothersEndCases) {
    SCOPED_TRACE(c.name);
    session = launch({.job = Job::foreground,
                      .environment = preloading({CONSOLE_STEP_SIGNAL_LIBRARY}, {"CONSOLE_POP_ORDER=1"}),
                      .answers = Answers::kitty,
                      .keyboard_flags = OthersFlags});
    ASSERT_TRUE(wait_for_key_wait(session, patience));
    ASSERT_TRUE(flag_pushed_soon(session));
    c.end(session);
    ASSERT_TRUE(wait_for_exit(session, patience));
    EXPECT_TRUE(c.ended_well(session.wait_status)) << "wait status " << session.wait_status;
    EXPECT_EQ(session.keyboard_flags, OthersFlags) << "heard " << decode_cases::printable(session.heard);
    EXPECT_EQ(session.error_text.find("popped over"), std::string::npos) << session.error_text;
    close_session(session);
  }
}

// A terminal over a slow link answers up to a second after the question. The keys, typed before the
// answers come, end the run; its end takes the answers, and the shell after it reads none of them.
TEST_F(PosixTerminal, KeepsAnswersASecondLateFromTheShell) {
  for (const Milliseconds delay : {300ms, 800ms}) {
    SCOPED_TRACE(std::to_string(delay.count()) + " ms");
    session = launch({.job = Job::foreground,
                      .read_back = true,
                      .answers = Answers::kitty,
                      .answer_delay = delay,
                      .keyboard_flags = OthersFlags,
                      .read_back_for = 1500ms});
    ASSERT_TRUE(wait_for_key_wait(session, patience));
    type(session, "abc");
    ASSERT_TRUE(wait_for_exit(session, patience));
    EXPECT_TRUE(exited_with(session.wait_status, 0)) << "wait status " << session.wait_status;
    EXPECT_EQ(decode_cases::printable(session.left_in_terminal), "");
    EXPECT_EQ(session.keyboard_flags, OthersFlags);
    close_session(session);
  }
}

// The flags' answer comes once another program has set a mode of its own, one that reads keys as
// they come but is not the run's: the flag is not pushed over it, and that mode stays.
TEST_F(PosixTerminal, PushesNoFlagOverAnotherProgramsMode) {
  session = launch({.answers = Answers::kitty, .answer_delay = 300ms, .keyboard_flags = OthersFlags});
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  termios other = terminal_mode(session);
  other.c_lflag |= ISIG;
  tcsetattr(session.terminal, TCSANOW, &other);
  collect_for(session, 600ms);
  EXPECT_EQ(session.heard.find(FlagPushed), std::string::npos) << "the flag went over another's mode";
  type(session, "abc");
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_TRUE(exited_with(session.wait_status, 0)) << "wait status " << session.wait_status;
  EXPECT_TRUE(same_mode(terminal_mode(session), other));
  EXPECT_EQ(session.keyboard_flags, OthersFlags);
}

// Two runs that start at once may both save the shell's mode and set raw mode, the later one's over
// the earlier one's, with its own mark. Whatever then ends or stops the earlier one (not its keys: it
// reads nothing while the later one's raw mode holds), it leaves that raw mode to the later one,
// which gives the shell's mode back at its own end: had the earlier one given it back, the later
// one's wait would find line editing in its middle. The test sets the later one's mode, with the mark
// of a process that lives.
TEST_F(PosixTerminal, LeavesTheRawModeOfALaterRunToIt) {
  const std::pair<const char*, int> Ends[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGTSTP", SIGTSTP}};
  for (const auto& [name, signal_number] : Ends) {
    SCOPED_TRACE(name);
    session = launch({.job = Job::foreground});
    EXPECT_EQ(press(session, "a"), 1);
    const pid_t other = other_live_process();
    ASSERT_GT(other, 0);
    const termios later = set_another_runs_mode(session, other);
    type(session, "bc");
    collect_for(session, 200ms);
    EXPECT_EQ(waits_ended(session), 1) << "the run read beside the later one";
    kill(session.program, signal_number);
    if (signal_number == SIGTSTP) {
      ASSERT_TRUE(is_stopped_soon(session));
      EXPECT_TRUE(same_mode(terminal_mode(session), later))
          << "the stop took the later run's raw mode from it";
      kill(session.program, SIGCONT);
      collect_for(session, 200ms);
      EXPECT_TRUE(same_mode(terminal_mode(session), later)) << "the continue took the later run's raw mode";
      // The later run ends, and this one takes the keys typed meanwhile.
      tcsetattr(session.terminal, TCSANOW, &session.mode_at_start);
      ASSERT_TRUE(wait_for_exit(session, patience));
      EXPECT_TRUE(exited_with(session.wait_status, 0)) << "wait status " << session.wait_status;
      EXPECT_TRUE(same_mode(terminal_mode(session), session.mode_at_start));
    } else {
      ASSERT_TRUE(wait_for_exit(session, patience));
      EXPECT_TRUE(killed_by(session.wait_status, signal_number)) << "wait status " << session.wait_status;
      EXPECT_TRUE(same_mode(terminal_mode(session), later)) << "the later run's raw mode was taken from it";
    }
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    close_session(session);
  }
}

// The shell takes the terminal back while the end still waits for the answers (a terminal that
// answers nothing), and its keys come: the end reads none of them, and neither stops nor waits on.
TEST_F(PosixTerminal, ReadsNoAnswerOnceTheShellHasTheTerminal) {
  session = launch({.job = Job::foreground, .read_back = true, .answers = Answers::nothing});
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  type(session, "abc");
  ASSERT_TRUE(wait_for_output(session, ReportEnd, patience));
  ASSERT_TRUE(poll_until(
      session, [&] { return reading_terminal(session.program); }, patience));
  tell_shell(session, ShellCommand::take_foreground);
  collect_for(session, 50ms);
  type(session, "ls\r");
  ASSERT_TRUE(wait_for_exit(session, patience)) << "the end stopped in the background";
  EXPECT_TRUE(exited_with(session.wait_status, 0)) << "wait status " << session.wait_status;
  EXPECT_EQ(decode_cases::printable(session.left_in_terminal), "ls\\x0a");
}

// The shell throws the terminal's input away while the run is stopped, and takes the terminal back
// after the continue: the bytes the run had counted before the stop are gone, so its next read
// comes after a look, which finds the background and stops there, with the shell's keys unread.
TEST_F(PosixTerminal, CountsNoBytesFromBeforeAStopAndContinue) {
  SKIP_WITHOUT_PRELOAD();
  session = launch({.job = Job::foreground, .environment = at_step("after_read", SIGTSTP)});
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  type(session, "ab");
  ASSERT_TRUE(is_stopped_soon(session));
  const int slave = open(session.slave_name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(slave, 0);
  tcflush(slave, TCIFLUSH);
  close(slave);
  kill(session.program, SIGCONT);
  ASSERT_TRUE(poll_until(
      session, [&] { return reading_terminal(session.program); }, patience));
  tell_shell(session, ShellCommand::take_foreground);
  collect_for(session, 50ms);
  type(session, "ls\r");
  EXPECT_TRUE(is_stopped_soon(session)) << "the run read on in the background";
  EXPECT_EQ(unread_input(session), 3) << "the run took the shell's keys";
  kill(session.program, SIGKILL);
}

// An Enter typed ahead is a line end for the next program that reads the terminal by lines.
TEST_F(PosixTerminal, LeavesAnEnterTypedAheadALineEndForTheNextReader) {
  session = ::launch({"sh", "-c", shell_words(Posix.command) + "; read -r line; echo \"got[$line]\""},
                     {.job = Job::foreground, .reads_show_waits = false});
  ASSERT_TRUE(wait_for_output(session, FirstPrompt, patience));
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  type(session, "abcyes\r");
  ASSERT_TRUE(wait_for_output(session, "got[", patience));
  ASSERT_TRUE(wait_for_exit(session, patience));
  EXPECT_NE(session.output_text.find("got[yes]"), std::string::npos) << session.output_text;
}

// Another program that reads the terminal (cat in the same job) gets its share of the keys, not all
// of them: the run still ends. cat's share is the larger: it sleeps in its read, where a wait first
// sleeps until the terminal is readable, and reads only then.
TEST_F(PosixTerminal, SharesTheKeysWithAnotherReaderOfTheTerminal) {
  session = ::launch({"sh", "-c", "cat < /dev/tty > /dev/null & exec " + shell_words(Posix.command)},
                     {.job = Job::foreground});
  ASSERT_TRUE(wait_for_output(session, FirstPrompt, patience));
  ASSERT_TRUE(wait_for_key_wait(session, patience));
  int typed = 0;
  for (; typed < 1000 && !has_exited(session); ++typed) {
    type(session, "x");
    poll_until(
        session, [&] { return has_exited(session); }, 20ms);
  }
  EXPECT_TRUE(has_exited(session)) << "the run did not end after " << typed << " keys";
  RecordProperty("keys_typed", typed);
}

// Keys typed ahead beyond what the run takes stay in the terminal, in order, for the shell.
struct TypeAheadCase {
  const char* name;
  std::string typed; // at the first wait, all at once
  std::string left;
};

const TypeAheadCase TypeAheadCases[] = {
    // The terminal turns Enter into a line feed as it arrives, as the shell's mode has it: the next
    // program reads a line end.
    {"an arrow, a letter, then a command",
     "\x1b[A"
     "a"
     "ls\r",
     "ls\n"},
    {"eight letters", "abcdefgh", "defgh"},
    {"three thousand bytes", std::string(3000, 'x'), std::string(2997, 'x')},
    // The exceptions: the decoder needs the byte after these keys to decide them, and a terminal
    // cannot take a byte back.
    {"a UTF-8 lead byte, decided by the byte after it",
     "ab\xe8"
     "ls\r",
     "s\n"},
    {"ESC O, decided by a byte that ends no SS3 key",
     "ab\x1bO\r"
     "ls",
     "ls"},
};

TEST_F(PosixTerminal, LeavesKeysTypedAheadInTheTerminal) {
  for (const TypeAheadCase& c : TypeAheadCases) {
    SCOPED_TRACE(c.name);
    session = launch({.job = Job::foreground, .read_back = true});
    ASSERT_TRUE(wait_for_key_wait(session, patience));
    type(session, c.typed);
    ASSERT_TRUE(wait_for_exit(session, patience));
    EXPECT_TRUE(exited_with(session.wait_status, 0)) << "wait status " << session.wait_status;
    EXPECT_EQ(session.left_in_terminal, c.left);
    close_session(session);
  }
}

// Every kind of standard output, and whether a failed write reaches the exit status.
struct OutputCase {
  const char* name;
  LaunchOptions options;
  int status;
  int error; // the errno that standard error names on POSIX; 0 for nothing on standard error
  // Under Wine: the status (-N where Wine itself dies of signal N), and what standard error says
  // ("" for nothing).
  int windows_status;
  const char* windows_error;
};

// This process's own: the temporary folder is shared with other checkouts' runs and other users',
// whose file of the same name this one could not open.
const std::string OutputFile = ::testing::TempDir() + "cronometro-output-" + std::to_string(getpid());

const OutputCase OutputCases[] = {
    {"a terminal", {.job = Job::foreground, .output = Output::terminal, .read_back = true}, 0, 0, 0, ""},
    {"a pipe", {.job = Job::foreground, .output = Output::pipe, .read_back = true}, 0, 0, 0, ""},
    {"a file",
     {.job = Job::foreground, .output = Output::file, .stdout_path = OutputFile, .read_back = true},
     0,
     0,
     0,
     ""},
    {"a pipe whose reader goes away",
     {.job = Job::foreground, .output = Output::pipe, .read_back = true},
     1,
     EPIPE,
     1,
     "Broken pipe"},
    {"a full disk",
     {.job = Job::foreground, .output = Output::file, .stdout_path = "/dev/full", .read_back = true},
     1,
     ENOSPC,
     1,
     "No space left on device"},
    // Wine lets SIGXFSZ end it, which a Windows program cannot ignore.
    {"a file over ulimit -f",
     {.job = Job::foreground,
      .output = Output::file,
      .stdout_path = OutputFile,
      .file_size_limit = 50,
      .read_back = true},
     1,
     EFBIG,
     -SIGXFSZ,
     ""},
    {"a closed descriptor",
     {.job = Job::foreground, .output = Output::closed, .read_back = true},
     1,
     EBADF,
     1,
     "Bad file descriptor"},
    // Wine writes to a terminal through its console host, whatever the descriptor allows.
    {"a terminal opened for reading only",
     {.job = Job::foreground, .output = Output::read_only_terminal, .read_back = true},
     1,
     EBADF,
     0,
     ""},
    // In a session of its own, with no terminal to wait on.
    {"a terminal that has hung up",
     {.with_terminal = false, .output = Output::hung_up_terminal, .stdin_from_null = true},
     1,
     EIO,
     1,
     "Input/output error"},
};

TEST_P(EndToEnd, ReportsEveryFailedWriteWhereverStandardOutputGoes) {
  for (const OutputCase& c : OutputCases) {
    SCOPED_TRACE(c.name);
    session = launch(c.options);
    if (c.options.with_terminal) {
      ASSERT_TRUE(wait_for_key_wait(session, patience));
      if (c.error == EPIPE) {
        close(session.output);
        session.output = -1;
      }
      // One key more than the run takes: it is left over only if all three waits took place.
      type(session, "abcd");
    }
    ASSERT_TRUE(wait_for_exit(session, patience));
    const int status = program.under_wine ? c.windows_status : c.status;
    EXPECT_TRUE(status < 0 ? killed_by(session.wait_status, -status)
                           : exited_with(session.wait_status, status))
        << "wait status " << session.wait_status;
    // Standard error is a text stream on Windows too: its line ends in CR LF there.
    const std::string reason = "cronometro: errore di scrittura su standard output: ";
    const std::string error = program.under_wine ? c.windows_error
                              : c.error != 0     ? std::strerror(c.error)
                                                 : "";
    EXPECT_EQ(session.error_text, error.empty() ? "" : reason + error + (program.under_wine ? "\r\n" : "\n"));
    // Wine's console host reads every key typed, so only the POSIX build can show the one left over.
    if (c.options.with_terminal && !program.under_wine) {
      EXPECT_EQ(session.left_in_terminal, "d") << "not all three waits took place";
    }
    const std::string number = report_number(session.output_text);
    if (c.options.output == Output::pipe && c.status == 0) {
      EXPECT_EQ(session.output_text, whole_output(number));
    }
    if (c.options.output == Output::terminal && !program.under_wine) {
      EXPECT_NE(session.echoed.find("Premi per la seconda volta un pulsante..."), std::string::npos)
          << session.echoed;
    }
    close_session(session);
  }
  unlink(OutputFile.c_str());
}

// The codes a case of the decoder's table gives, typed into a fresh run of each program at once: a
// console host left waiting for the rest of a sequence would swallow the next case.
std::vector<std::vector<int>> codes_of_case(const std::vector<std::vector<std::string>>& commands,
                                            const decode_cases::DecodeCase& c) {
  std::vector<PtySession> sessions;
  for (const std::vector<std::string>& command : commands) {
    // The terminal type says which family the terminal is of.
    sessions.push_back(launch(
        command,
        {.environment = {c.kind.family == TerminalFamily::rxvt ? "TERM=rxvt-unicode" : "TERM=xterm-256color"},
         .reads_show_waits = command.front() != RUN_WINE}));
  }
  for (PtySession& session : sessions) {
    EXPECT_TRUE(wait_for_key_wait(session, patience));
    type(session, c.bytes);
  }
  std::vector<std::vector<int>> codes;
  for (PtySession& session : sessions) {
    codes.push_back(codes_before_the_marker(session, 3s));
    close_session(session);
  }
  return codes;
}

// The harness's own probe reads a process's state past its name, which may hold blanks and
// parentheses: a sleeping process whose name reads as a stopped one's fields is still asleep.
TEST(ProcessProbe, TellsTheStateOfAProcessWhoseNameHoldsParentheses) {
  char folder[] = "/tmp/cronometro-probe-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string sleeper = std::string(folder) + "/a) T (b";
  ASSERT_EQ(symlink("/bin/sleep", sleeper.c_str()), 0);
  const pid_t child = fork();
  if (child == 0) {
    execl(sleeper.c_str(), sleeper.c_str(), "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  char state = 0;
  for (int tries = 0; tries < 1000 && (state = process_state(child)) != 'S'; ++tries) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(state, 'S');
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  unlink(sleeper.c_str());
  rmdir(folder);
}

// The real programs give the codes of the decoder's table for its bytes, the Windows build under
// Wine too, bar the rows that say why not. The signal keys would end Wine's console host, and the
// terminal here erases with DEL and turns no keyboard protocol on, so rows for another erase key or
// for the protocol's forms are the unit tests' alone.
// The table in four parts, a test each under a time limit of its own, a minute or less each. They
// hold the Wine lock, so they take turns.
constexpr int TableParts = 4;

class BothBuilds : public ::testing::TestWithParam<int> {};

TEST_P(BothBuilds, GiveTheTableCodesForTheTableBytes) {
  SKIP_WITHOUT(Windows);
  const std::size_t count = std::size(decode_cases::DecodeCases);
  const std::size_t first = count * static_cast<std::size_t>(GetParam()) / TableParts;
  const std::size_t last = count * static_cast<std::size_t>(GetParam() + 1) / TableParts;
  for (std::size_t i = first; i < last; ++i) {
    const decode_cases::DecodeCase& c = decode_cases::DecodeCases[i];
    ASSERT_EQ(std::find(c.codes.begin(), c.codes.end(), marker), c.codes.end())
        << decode_cases::printable(c.bytes) << " gives the marker's code";
    if (c.wine == &decode_cases::wine::signal_key || c.kind.erase_character != 0x7F ||
        !c.kind.line_feed_is_enter || c.kind.keyboard_protocol) {
      continue;
    }
    const auto both = codes_of_case(
        {program_command("CRONOMETRO_KEYCODES", KEYCODES_BINARY), {RUN_WINE, KEYCODES_WINDOWS_EXE}}, c);
    const std::vector<int>& posix = both[0];
    const std::vector<int>& windows = both[1];
    EXPECT_EQ(posix, c.codes) << decode_cases::printable(c.bytes) << ": posix " << shown(posix);
    if (c.wine == nullptr) {
      EXPECT_EQ(windows, c.codes) << decode_cases::printable(c.bytes) << ": windows " << shown(windows);
    } else {
      EXPECT_NE(windows, c.codes) << decode_cases::printable(c.bytes)
                                  << " now agrees under Wine: " << shown(windows)
                                  << "; drop the row's reason: " << c.wine->why;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, BothBuilds, ::testing::Range(0, TableParts));

// The Windows build's console control handler, under Wine: a probe on the same console sends an event
// during a wait, and the console must have its mode back once the default handling has ended the
// program. What no handler sees, TerminateProcess, is left out, as SIGKILL is on POSIX.
// The probe's verdict: it exits with 0 when the event ended the program and the console has the
// mode it had before; it says what it saw.
struct Probed {
  bool well = false;
  std::string said;
};

Probed probe_control_event(int wait, const char* event) {
  std::string program = std::string("Z:") + CRONOMETRO_WINDOWS_EXE;
  std::replace(program.begin(), program.end(), '/', '\\');
  PtySession session = launch({RUN_WINE, CTRL_PROBE_EXE, program, std::to_string(wait), event});
  const bool ended = wait_for_exit(session, patience * 3);
  close_session(session);
  return {ended && exited_with(session.wait_status, 0), session.output_text};
}

TEST(WindowsConsole, GivesTheModeBackWhenAControlEventEndsAWait) {
  SKIP_WITHOUT(Windows);
  for (int wait = 1; wait <= 3; ++wait) {
    SCOPED_TRACE("wait " + std::to_string(wait));
    const Probed ctrl_c = probe_control_event(wait, "c");
    EXPECT_TRUE(ctrl_c.well) << ctrl_c.said;
    // Wine refuses CTRL_BREAK_EVENT outright (GenerateConsoleCtrlEvent fails): where it takes one,
    // the mode must come back as for Ctrl+C.
    const Probed ctrl_break = probe_control_event(wait, "break");
    if (ctrl_break.said.find("event refused") == std::string::npos) {
      EXPECT_TRUE(ctrl_break.well) << ctrl_break.said;
    }
  }
}

// Closing the console ends the program during a wait: the handler returns and the default handling
// ends it, with no mode left to give back.
TEST(WindowsConsole, EndsWhenTheConsoleIsClosedDuringAWait) {
  SKIP_WITHOUT(Windows);
  PtySession session = launch(Windows.command);
  ASSERT_TRUE(wait_for_output(session, FirstPrompt, patience));
  std::this_thread::sleep_for(300ms);
  close(session.terminal);
  session.terminal = -1;
  EXPECT_TRUE(wait_for_exit(session, patience)) << "the program outlived its console";
  close_session(session);
}

INSTANTIATE_TEST_SUITE_P(Builds, EndToEnd, ::testing::Values(Posix, Windows),
                         [](const ::testing::TestParamInfo<Program>& info) { return info.param.name; });

} // namespace
