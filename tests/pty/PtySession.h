// Runs a program the way a person at a terminal does: a pseudo-terminal as its controlling
// terminal, keys typed into the master side, standard output and standard error read through pipes
// so that the bytes are exact.
#pragma once

#include "ProcessProbe.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>
#include <vector>

// How the program runs in its terminal's session. A session leader's process group is orphaned,
// and the system discards stop signals sent to it; as a job, the program has a shell-like parent in
// its session, so that SIGTSTP and SIGTTOU stop it as they would in a shell.
enum class Job { none, foreground, background };

// Where the program's standard output goes.
enum class Output {
  pipe,               // read back into PtySession::output_text
  file,               // LaunchOptions::stdout_path
  closed,             // not open at all
  terminal,           // the pseudo-terminal itself: read back into PtySession::echoed
  read_only_terminal, // the pseudo-terminal, opened for reading only
  hung_up_terminal,   // another pseudo-terminal, whose master side is already closed
};

// How the harness's terminal answers what the program asks it: the primary device attributes (CSI c)
// as every terminal of the VT100 family does; those and the keyboard protocol's flags (CSI ? u), with
// a stack of flags that the program pushes and pops, as kitty does; or nothing at all.
enum class Answers { attributes, kitty, nothing };

struct LaunchOptions {
  Job job = Job::none;
  bool with_terminal = true; // without one, the program starts in a session of its own
  // False: the program starts in a session of its own with the terminal on standard input, but not
  // as its controlling terminal, as su and setsid start a command.
  bool controlling_terminal = true;
  Output output = Output::pipe;
  std::string stdout_path{};
  rlim_t file_size_limit = RLIM_INFINITY; // ulimit -f, in bytes
  bool stdin_from_null = false;           // standard input on /dev/null
  std::vector<int> ignored_signals{};
  tcflag_t extra_input_flags = 0;   // set in the terminal's mode before the start, as stty would
  tcflag_t cleared_local_flags = 0; // cleared there, as a shell's line editor does
  // As a job: once the job has ended, the stand-in shell reads what is left in the terminal's input
  // queue, into PtySession::left_in_terminal.
  bool read_back = false;
  // As a job: once the job has ended, the stand-in shell takes the terminal back, sets a line
  // editor's mode (no canonical mode, no echo), writes "$ " to PtySession::left_in_terminal, and
  // reads a line there too, as a shell at its next prompt does.
  bool shell_reads_a_line = false;
  // As a job: the stand-in shell ignores SIGHUP, as a shell that forwards the hang-up to its jobs
  // late, or not at all, does; the job then has none from the system either.
  bool shell_ignores_hang_up = false;
  std::vector<std::string> environment{}; // NAME=value, set for the program alone
  Answers answers = Answers::attributes;
  // How long after a question its answers come: a terminal's round trip, over a slow link.
  std::chrono::milliseconds answer_delay{0};
  // kitty's stack of keyboard flags before the run, as another program on the terminal left it.
  std::vector<int> keyboard_flags{};
  tcflag_t cleared_input_flags = 0;  // cleared in the terminal's mode before the start, as stty would
  tcflag_t cleared_output_flags = 0; // likewise
  // As a job with read_back: the stand-in shell reads the terminal for at least this long after the
  // job, as a shell at its prompt reads on, so that whatever the terminal sends late reaches it.
  std::chrono::milliseconds read_back_for{0};
  // Whether the waits show as reads of the terminal by the process started: not under Wine, whose
  // console host reads it, nor where a shell runs the program as one command of its own.
  bool reads_show_waits = true;
};

// An answer of the harness's terminal, and when it is due.
struct DueAnswer {
  std::chrono::steady_clock::time_point at;
  std::string bytes;
};

struct PtySession {
  pid_t pid = -1;
  pid_t program = -1; // the program itself: pid, or the job's process when run as a job
  int terminal = -1;  // master side of the pseudo-terminal
  int output = -1;    // read end of standard output's pipe
  int errors = -1;    // read end of standard error's pipe
  int rest = -1;      // read end of the stand-in shell's pipe for what was left in the terminal
  int shell = -1;     // write end of the stand-in shell's pipe for the commands of tell_shell
  std::string output_text;
  std::string error_text;
  std::string echoed; // whatever the program's terminal showed, read from the master side
  // The questions and keyboard flags the program wrote to its terminal, which a terminal does not
  // show, in order; and the bytes of one not yet whole.
  std::string heard;
  std::string unheard;
  Answers answers = Answers::attributes;
  std::chrono::milliseconds answer_delay{0};
  std::vector<DueAnswer> due_answers; // answers not yet written, in order
  std::size_t answers_written = 0;
  std::vector<int> keyboard_flags; // kitty's stack, the top last
  std::string slave_name;          // the pseudo-terminal's slave side, by its name
  std::string left_in_terminal;
  termios mode_at_start{}; // the terminal's mode before the program started
  int wait_status = -1;
  rusage usage{};
  bool exited = false;
  std::chrono::steady_clock::time_point typed_at; // when the last typed bytes went in
  std::chrono::steady_clock::time_point ended_at; // when a press was seen to end a wait
  std::chrono::steady_clock::duration typing_took{};
  bool reads_show_waits = true;
};

using Milliseconds = std::chrono::milliseconds;

// Generous bounds: they catch a hang, not a slow machine.
inline constexpr Milliseconds patience{10000};

PtySession launch(const std::vector<std::string>& command, const LaunchOptions& options = {});

// Writes the bytes into the terminal, waiting while its input queue is full; false where they could
// not all go in within patience.
bool type(PtySession& session, std::string_view bytes);

// What the stand-in shell does with a job, as a shell's job control does.
enum class ShellCommand : char {
  give_foreground = 'f', // the job's process group gets the terminal
  take_foreground = 'b', // the shell takes it back, as bg and a stop leave it
  continue_job = 'c',    // SIGCONT to the job's process group
  leave = 'q',           // the shell ends and leaves its job running, as exit with a job does
};

void tell_shell(PtySession& session, ShellCommand command);

// Reaps the program if it has ended, without waiting.
bool has_exited(PtySession& session);

// Reads what has arrived on the pipes and the terminal, waiting up to timeout for anything. Whether
// anything came.
bool collect(PtySession& session, Milliseconds timeout);

// Collects what arrives until the condition holds or the time is up. False on a timeout.
bool poll_until(PtySession& session, const std::function<bool()>& condition, Milliseconds timeout);

// A pause that still takes in what the program writes, and answers what it asks.
void collect_for(PtySession& session, Milliseconds duration);

// How many bytes the terminal holds that no program has read yet.
int unread_input(const PtySession& session);

// Waits until standard output holds text, or the time is up.
bool wait_for_output(PtySession& session, std::string_view text, Milliseconds timeout);

// Whether the terminal is in the program's raw mode: line editing off.
bool terminal_is_raw(const PtySession& session);

// Waits until the program has set the terminal raw, as it does at its first key wait, or has
// exited.
bool wait_for_key_wait(PtySession& session, Milliseconds timeout);

// How many of the stopwatch's waits have ended: each leaves a mark, the second prompt, the report
// and the exit.
int waits_ended(PtySession& session);

// Types a key at a key wait of the stopwatch and returns how many waits it ended, or -1 when the
// program never sat in a wait. The program writes what follows a wait before it enters the next
// one, so once it sits in a read of the terminal again, everything is on the pipe. Where the
// program's reads do not show its waits (reads_show_waits false: Wine reads through its console
// host), a key typed early is still queued for the wait, and a pause shows whether it ended more
// than one.
int press(PtySession& session, std::string_view bytes, bool reads_show_waits = true);

// Waits for the program to end, reaping it; kills it when the time is up. False on a timeout.
bool wait_for_exit(PtySession& session, Milliseconds timeout);

termios terminal_mode(const PtySession& session);

bool same_mode(const termios& a, const termios& b);

// Ends the program if it still runs and closes every descriptor.
void close_session(PtySession& session);
