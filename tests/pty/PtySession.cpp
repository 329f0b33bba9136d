#include "PtySession.h"

#include "RunTexts.h"
#include "posix/RetryInterrupted.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

void move_to(int descriptor, int target) {
  dup2(descriptor, target);
  close(descriptor);
}

// A pseudo-terminal, by POSIX's calls alone (openpty is not POSIX); its master side is no
// program's to inherit.
bool open_pseudo_terminal(int& master, int& slave) {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || fcntl(master, F_SETFD, FD_CLOEXEC) != 0 || grantpt(master) != 0 ||
      unlockpt(master) != 0) {
    return false;
  }
  const char* name = ptsname(master);
  slave = name != nullptr ? open(name, O_RDWR | O_NOCTTY) : -1;
  return slave >= 0;
}

// A pseudo-terminal slave that nobody will ever read: its master side is closed at once, which hangs
// it up.
int hung_up_terminal() {
  int master = -1;
  int slave = -1;
  if (!open_pseudo_terminal(master, slave)) {
    _exit(126);
  }
  close(master);
  return slave;
}

void redirect_output(const LaunchOptions& options, int output) {
  switch (options.output) {
  case Output::pipe:
    dup2(output, STDOUT_FILENO);
    break;
  case Output::file:
    move_to(open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
    break;
  case Output::closed:
    close(STDOUT_FILENO);
    break;
  case Output::terminal:
    dup2(STDIN_FILENO, STDOUT_FILENO);
    break;
  case Output::read_only_terminal:
    move_to(open(ttyname(STDIN_FILENO), O_RDONLY | O_NOCTTY), STDOUT_FILENO);
    break;
  case Output::hung_up_terminal:
    move_to(hung_up_terminal(), STDOUT_FILENO);
    break;
  }
}

[[noreturn]] void exec_child(const std::vector<std::string>& command, const LaunchOptions& options,
                             int output, int errors) {
  dup2(errors, STDERR_FILENO);
  redirect_output(options, output);
  if (options.stdin_from_null) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    close(null);
  }
  // The pseudo-terminal is a UTF-8 terminal (IUTF8), and what runs in it is told so, as a terminal
  // emulator's session would be: Wine's console host decodes the keys by it. C.UTF-8 is built into
  // the C library, so no generated locale is needed.
  setenv("LC_ALL", "C.UTF-8", 1);
  // A terminal of the xterm family, whatever the tests' own is: a dumb one is asked nothing.
  if (const char* type = std::getenv("TERM");
      type == nullptr || *type == '\0' || std::strcmp(type, "dumb") == 0) {
    setenv("TERM", "xterm", 1);
  }
  for (const std::string& variable : options.environment) {
    const std::size_t equals = variable.find('=');
    setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
  }
  // No core files from the signals the tests send.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  const rlimit file_size{options.file_size_limit, options.file_size_limit};
  setrlimit(RLIMIT_FSIZE, &file_size);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    signal(signal_number, SIG_DFL);
  }
  for (const int ignored : options.ignored_signals) {
    signal(ignored, SIG_IGN);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  std::vector<char*> argv;
  for (const std::string& word : command) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

bool append_available(int descriptor, std::string& text) {
  char buffer[4096];
  const std::size_t before = text.size();
  for (;;) {
    const ssize_t count = retry_interrupted([&] { return read(descriptor, buffer, sizeof buffer); });
    if (count <= 0) {
      return text.size() != before;
    }
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

// The control sequences the harness's terminal takes from the program: the keyboard protocol's
// question and flags, and the request for the device attributes.
bool is_terminal_request(std::string_view sequence) {
  // ESC 7 saves the cursor, which a terminal does without showing anything.
  if (sequence == "\x1b[c" || sequence == "\x1b[?u" ||
      sequence == "\x1b"
                  "7") {
    return true;
  }
  if (sequence.size() < 4 || !sequence.starts_with("\x1b[") || (sequence[2] != '>' && sequence[2] != '<') ||
      sequence.back() != 'u') {
    return false;
  }
  const std::string_view number = sequence.substr(3, sequence.size() - 4);
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the bytes may still grow into a request: ESC [, then markers and digits.
bool may_become_request(std::string_view bytes) {
  return bytes == "\x1b" || (bytes.starts_with("\x1b[") && bytes.size() < 12 &&
                             std::all_of(bytes.begin() + 2, bytes.end(), [](char c) {
                               return (c >= '0' && c <= '9') || c == '?' || c == '>' || c == '<';
                             }));
}

void answer_request(PtySession& session, std::string_view request) {
  std::string answer;
  auto& flags = session.keyboard_flags;
  if (request == "\x1b[c") {
    answer = session.answers == Answers::nothing ? "" : "\x1b[?62;c";
  } else if (request == "\x1b[?u") {
    answer = session.answers == Answers::kitty
                 ? "\x1b[?" + std::to_string(flags.empty() ? 0 : flags.back()) + "u"
                 : "";
  } else if (session.answers == Answers::kitty && request.size() > 3) {
    const std::string_view number = request.substr(3, request.size() - 4);
    const int value = number.empty() ? 1 : std::stoi(std::string(number));
    if (request[2] == '>') {
      flags.push_back(value);
    } else {
      flags.resize(flags.size() - std::min<std::size_t>(flags.size(), static_cast<std::size_t>(value)));
    }
  }
  if (!answer.empty()) {
    session.due_answers.push_back({std::chrono::steady_clock::now() + session.answer_delay, answer});
  }
}

// The answers whose time has come, written as a terminal writes each: whole.
void write_due_answers(PtySession& session) {
  const auto now = std::chrono::steady_clock::now();
  auto& due = session.due_answers;
  while (!due.empty() && due.front().at <= now && session.terminal >= 0) {
    (void)!write(session.terminal, due.front().bytes.data(), due.front().bytes.size());
    due.erase(due.begin());
    ++session.answers_written;
  }
}

// What the program wrote to its terminal: the requests are heard and answered, as a terminal does,
// and everything else shows.
void take_in_from_terminal(PtySession& session, const std::string& bytes) {
  std::string& pending = session.unheard;
  for (const char c : bytes) {
    if (pending.empty() && c != '\x1b') {
      session.echoed += c;
      continue;
    }
    pending += c;
    if (is_terminal_request(pending)) {
      session.heard += pending;
      answer_request(session, pending);
      pending.clear();
    } else if (!may_become_request(pending)) {
      session.echoed += pending;
      pending.clear();
    }
  }
}

// What has arrived on the pipes and the terminal, every one of them, so that nothing is left behind
// by the first that had something. Whether anything came.
bool take_in_arrived(PtySession& session) {
  const bool output = append_available(session.output, session.output_text);
  const bool errors = append_available(session.errors, session.error_text);
  std::string from_terminal;
  const bool echoed = session.terminal >= 0 && append_available(session.terminal, from_terminal);
  take_in_from_terminal(session, from_terminal);
  write_due_answers(session);
  const bool rest = session.rest >= 0 && append_available(session.rest, session.left_in_terminal);
  return output || errors || echoed || rest;
}

// A pipe whose ends no program that the tests start inherits. pipe2 is not everywhere (macOS).
bool close_on_exec_pipe(int (&ends)[2]) {
  return pipe(ends) == 0 && fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 &&
         fcntl(ends[1], F_SETFD, FD_CLOEXEC) == 0;
}

// In the child: a session of its own, whose controlling terminal the slave becomes, on descriptors
// 0 to 2, as login_tty does.
bool make_controlling_terminal(int slave) {
  if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) {
    return false;
  }
  for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
    if (dup2(slave, standard) < 0) {
      return false;
    }
  }
  if (slave > STDERR_FILENO) {
    close(slave);
  }
  return true;
}

void set_nonblocking(int descriptor) { fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK); }

bool reap(PtySession& session, int flags) {
  if (session.exited) {
    return true;
  }
  const pid_t result = wait4(session.pid, &session.wait_status, flags, &session.usage);
  if (result == session.pid) {
    session.exited = true;
  }
  return session.exited;
}

// As a shell does after a job: takes the terminal back and reads what the job left in its input
// queue. TCSANOW, so that switching the mode throws nothing away.
void read_back_terminal(int rest, Milliseconds at_least) {
  const auto until = std::chrono::steady_clock::now() + at_least;
  tcsetpgrp(STDIN_FILENO, getpgrp());
  termios mode{};
  tcgetattr(STDIN_FILENO, &mode);
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  char buffer[4096];
  ssize_t count = 0;
  while ((count = retry_interrupted([&] { return read(STDIN_FILENO, buffer, sizeof buffer); })) > 0 ||
         (count == 0 && std::chrono::steady_clock::now() < until)) {
    if (count > 0 && write(rest, buffer, static_cast<std::size_t>(count)) != count) {
      return;
    }
  }
}

// As a shell with a line editor does at its next prompt: takes the terminal back, sets a mode of its
// own, made from the one it had before the job, and reads a line, up to its line end or for at most
// patience.
void read_a_line(termios mode, int rest) {
  tcsetpgrp(STDIN_FILENO, getpgrp());
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  if (write(rest, "$ ", 2) != 2) {
    return;
  }
  const auto until = std::chrono::steady_clock::now() + patience;
  for (char byte = 0; byte != '\n' && byte != '\r' && std::chrono::steady_clock::now() < until;) {
    pollfd waiting{STDIN_FILENO, POLLIN, 0};
    if (poll(&waiting, 1, 100) == 1 && read(STDIN_FILENO, &byte, 1) == 1 && write(rest, &byte, 1) != 1) {
      return;
    }
  }
}

// Plays the shell: starts the program as a job of its own, in the foreground or not, tells the
// launcher its pid, and ends as the job ends, with the same status or signal.
[[noreturn]] void run_as_job(const std::vector<std::string>& command, const LaunchOptions& options,
                             int output, int errors, int job_pipe, int rest, int commands) {
  signal(SIGTTOU, SIG_IGN); // a shell hands the terminal to its jobs
  if (options.shell_ignores_hang_up) {
    signal(SIGHUP, SIG_IGN);
  }
  termios shell_mode{};
  tcgetattr(STDIN_FILENO, &shell_mode);
  int go[2];
  if (pipe(go) != 0) {
    _exit(126);
  }
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    char byte = 0;
    close(go[1]);
    if (read(go[0], &byte, 1) != 1) {
      _exit(126);
    }
    signal(SIGTTOU, SIG_DFL);
    exec_child(command, options, output, errors);
  }
  setpgid(job, job);
  if (options.job == Job::foreground) {
    tcsetpgrp(STDIN_FILENO, job);
  }
  if (write(job_pipe, &job, sizeof job) != sizeof job || write(go[1], "g", 1) != 1) {
    _exit(126);
  }
  // Until the job ends, the launcher's commands, as a person's at a shell.
  int status = 0;
  while (waitpid(job, &status, WNOHANG) != job || !(WIFEXITED(status) || WIFSIGNALED(status))) {
    pollfd waiting{commands, POLLIN, 0};
    char command = 0;
    if (poll(&waiting, 1, 5) == 1 && read(commands, &command, 1) == 1) {
      switch (static_cast<ShellCommand>(command)) {
      case ShellCommand::give_foreground:
        tcsetpgrp(STDIN_FILENO, job);
        break;
      case ShellCommand::take_foreground:
        tcsetpgrp(STDIN_FILENO, getpgrp());
        break;
      case ShellCommand::continue_job:
        kill(-job, SIGCONT);
        break;
      case ShellCommand::leave:
        _exit(0);
      }
    }
  }
  if (options.read_back) {
    read_back_terminal(rest, options.read_back_for);
  }
  if (options.shell_reads_a_line) {
    read_a_line(shell_mode, rest);
  }
  if (WIFEXITED(status)) {
    _exit(WEXITSTATUS(status));
  }
  signal(WTERMSIG(status), SIG_DFL);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  kill(getpid(), WTERMSIG(status));
  _exit(128 + WTERMSIG(status));
}

} // namespace

bool has_exited(PtySession& session) { return reap(session, WNOHANG); }

void tell_shell(PtySession& session, ShellCommand command) {
  const char byte = static_cast<char>(command);
  if (write(session.shell, &byte, 1) != 1) {
    std::abort();
  }
}

PtySession launch(const std::vector<std::string>& command, const LaunchOptions& options) {
  PtySession session;
  session.answers = options.answers;
  session.answer_delay = options.answer_delay;
  session.keyboard_flags = options.keyboard_flags;
  session.reads_show_waits = options.reads_show_waits;
  int output[2];
  int errors[2];
  int job_pipe[2];
  int rest[2];
  int commands[2];
  if (!close_on_exec_pipe(output) || !close_on_exec_pipe(errors) || !close_on_exec_pipe(job_pipe) ||
      !close_on_exec_pipe(rest) || !close_on_exec_pipe(commands)) {
    std::abort();
  }
  if (options.with_terminal) {
    termios mode{};
    // A terminal as a login shell leaves it: line editing, echo, signals, CR to NL.
    mode.c_iflag = (ICRNL | IXON | IUTF8 | options.extra_input_flags) & ~options.cleared_input_flags;
    mode.c_oflag = (OPOST | ONLCR) & ~options.cleared_output_flags;
    mode.c_cflag = CS8 | CREAD | B38400;
    mode.c_lflag =
        (ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN | ECHOCTL | ECHOKE) & ~options.cleared_local_flags;
    mode.c_cc[VINTR] = 0x03;
    mode.c_cc[VQUIT] = 0x1C;
    mode.c_cc[VERASE] = 0x7F;
    mode.c_cc[VKILL] = 0x15;
    mode.c_cc[VEOF] = 0x04;
    mode.c_cc[VSTART] = 0x11;
    mode.c_cc[VSTOP] = 0x13;
    mode.c_cc[VSUSP] = 0x1A;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    winsize size{24, 80, 0, 0};
    int slave = -1;
    if (!open_pseudo_terminal(session.terminal, slave) || tcsetattr(slave, TCSANOW, &mode) != 0 ||
        ioctl(slave, TIOCSWINSZ, &size) != 0) {
      std::abort();
    }
    // Read here, before the program can have changed it.
    tcgetattr(slave, &session.mode_at_start);
    session.slave_name = ptsname(session.terminal);
    session.pid = fork();
    if (session.pid == 0) {
      close(session.terminal);
      if (!options.controlling_terminal) {
        setsid();
        move_to(slave, STDIN_FILENO);
      } else if (!make_controlling_terminal(slave)) {
        _exit(126);
      }
      // The stand-in shell is no exec: it must not hold the launcher's ends of the pipes, or the
      // program would never see its reader go away.
      for (const int launcher_end : {output[0], errors[0], job_pipe[0], rest[0], commands[1]}) {
        close(launcher_end);
      }
      if (options.job != Job::none) {
        run_as_job(command, options, output[1], errors[1], job_pipe[1], rest[1], commands[0]);
      }
      exec_child(command, options, output[1], errors[1]);
    }
    close(slave);
  } else {
    session.pid = fork();
    if (session.pid == 0) {
      setsid();
      exec_child(command, options, output[1], errors[1]);
    }
  }
  close(output[1]);
  close(errors[1]);
  close(job_pipe[1]);
  close(rest[1]);
  close(commands[0]);
  session.shell = commands[1];
  session.program = session.pid;
  if (options.job != Job::none &&
      read(job_pipe[0], &session.program, sizeof session.program) != sizeof session.program) {
    session.program = -1;
  }
  close(job_pipe[0]);
  session.output = output[0];
  session.errors = errors[0];
  session.rest = rest[0];
  set_nonblocking(session.output);
  set_nonblocking(session.errors);
  set_nonblocking(session.rest);
  if (session.terminal >= 0) {
    set_nonblocking(session.terminal);
  }
  return session;
}

bool type(PtySession& session, std::string_view bytes) {
  // What the program asked its terminal meanwhile is answered first, as a terminal answers at once.
  take_in_arrived(session);
  while (!bytes.empty()) {
    const auto before = Clock::now();
    const ssize_t count =
        retry_interrupted([&] { return write(session.terminal, bytes.data(), bytes.size()); });
    if (count < 0 && errno == EAGAIN) {
      // The terminal's input queue is full until the program reads it. Meanwhile what the program
      // writes is taken in, so that it never sits on a full pipe instead of reading.
      pollfd waiting[3] = {
          {session.terminal, POLLOUT, 0}, {session.output, POLLIN, 0}, {session.errors, POLLIN, 0}};
      if (poll(waiting, 3, static_cast<int>(patience.count())) <= 0) {
        return false;
      }
      take_in_arrived(session);
      continue;
    }
    if (count <= 0) {
      return false;
    }
    if (count == static_cast<ssize_t>(bytes.size())) {
      // The key went in somewhere during the write: the middle of it is the best guess, and a write
      // that the scheduler stretched shows in typing_took.
      const auto after = Clock::now();
      session.typed_at = before + (after - before) / 2;
      session.typing_took = after - before;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

bool collect(PtySession& session, Milliseconds timeout) {
  // An answer goes to the terminal when it is due, as a terminal's does, whether or not anything
  // arrives meanwhile: the wait lasts no longer than until the first one due.
  if (!session.due_answers.empty()) {
    const auto until_due =
        std::chrono::duration_cast<Milliseconds>(session.due_answers.front().at - Clock::now());
    timeout = std::clamp(until_due + Milliseconds(1), Milliseconds(0), timeout);
  }
  // poll passes over a descriptor that is closed (-1).
  pollfd waiting[4] = {{session.output, POLLIN, 0},
                       {session.errors, POLLIN, 0},
                       {session.rest, POLLIN, 0},
                       {session.terminal, POLLIN, 0}};
  const int ready = poll(waiting, 4, static_cast<int>(timeout.count()));
  write_due_answers(session);
  return ready > 0 && take_in_arrived(session);
}

bool poll_until(PtySession& session, const std::function<bool()>& condition, Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!condition()) {
    if (Clock::now() >= deadline) {
      return false;
    }
    // A closed pipe or a hung-up terminal is always ready to poll: a pause keeps that from spinning.
    if (!collect(session, Milliseconds(1))) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  return true;
}

void collect_for(PtySession& session, Milliseconds duration) {
  poll_until(
      session, [] { return false; }, duration);
}

int unread_input(const PtySession& session) {
  const int slave =
      session.slave_name.empty() ? -1 : open(session.slave_name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  int count = 0;
  if (slave < 0 || ioctl(slave, FIONREAD, &count) != 0) {
    count = 0;
  }
  if (slave >= 0) {
    close(slave);
  }
  return count;
}

bool wait_for_output(PtySession& session, std::string_view text, Milliseconds timeout) {
  return poll_until(
      session, [&] { return session.output_text.find(text) != std::string::npos; }, timeout);
}

termios terminal_mode(const PtySession& session) {
  termios mode{};
  tcgetattr(session.terminal, &mode);
  return mode;
}

bool terminal_is_raw(const PtySession& session) { return (terminal_mode(session).c_lflag & ICANON) == 0; }

bool wait_for_key_wait(PtySession& session, Milliseconds timeout) {
  const bool waiting = poll_until(
      session, [&] { return reap(session, WNOHANG) || terminal_is_raw(session); }, timeout);
  // A first wait asks the terminal before it sleeps: the answer goes back before any key is typed,
  // as a terminal's does within its round trip, and the program takes it before a person's key
  // comes. Where another run may share the terminal (standard output a pipe), the run's raw mode
  // first settles (150 ms), without a read. Under Wine no read shows: the pause is the bound.
  poll_until(
      session, [&] { return reap(session, WNOHANG) || reading_terminal(session.program); },
      Milliseconds(session.reads_show_waits ? 1000 : 50));
  const std::size_t answers_before = session.answers_written;
  collect(session, Milliseconds(0));
  if (session.answers_written != answers_before) {
    poll_until(
        session,
        [&] {
          return reap(session, WNOHANG) || (unread_input(session) == 0 && reading_terminal(session.program));
        },
        Milliseconds(200));
  }
  return waiting;
}

int waits_ended(PtySession& session) {
  return (session.output_text.find(SecondPrompt) != std::string::npos ? 1 : 0) +
         (session.output_text.find(ReportEnd) != std::string::npos ? 1 : 0) + (has_exited(session) ? 1 : 0);
}

int press(PtySession& session, std::string_view bytes, bool reads_show_waits) {
  // Long enough for a wait that a key should not have ended to show that it did.
  constexpr Milliseconds settle{300};
  // Typed into a terminal still in line mode, the key would be echoed and held until Enter.
  if (!wait_for_key_wait(session, patience)) {
    return -1;
  }
  const int before = waits_ended(session);
  // A key typed before its prompt is out ends the wait as soon as it begins, not when typed.
  const std::string* const WaitMarks[] = {&FirstPrompt, &SecondPrompt, &ReportEnd};
  if (before < 3 && !wait_for_output(session, *WaitMarks[before], patience)) {
    return -1;
  }
  type(session, bytes);
  poll_until(
      session, [&] { return waits_ended(session) != before; }, patience);
  session.ended_at = std::chrono::steady_clock::now();
  if (!reads_show_waits) {
    poll_until(
        session, [&] { return has_exited(session); }, settle);
  } else if (!poll_until(
                 session, [&] { return has_exited(session) || reading_terminal(session.program); },
                 patience)) {
    return -1;
  }
  collect(session, Milliseconds(0));
  return waits_ended(session) - before;
}

bool wait_for_exit(PtySession& session, Milliseconds timeout) {
  if (!poll_until(
          session, [&] { return reap(session, WNOHANG); }, timeout)) {
    kill(session.pid, SIGKILL);
    reap(session, 0);
    return false;
  }
  // The pipes hold whatever was written before the exit.
  collect(session, Milliseconds(0));
  append_available(session.output, session.output_text);
  append_available(session.errors, session.error_text);
  append_available(session.rest, session.left_in_terminal);
  return true;
}

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void close_session(PtySession& session) {
  if (session.pid > 0 && !session.exited) {
    kill(session.pid, SIGKILL);
    reap(session, 0);
  }
  for (int* descriptor :
       {&session.terminal, &session.output, &session.errors, &session.rest, &session.shell}) {
    if (*descriptor >= 0) {
      close(*descriptor);
      *descriptor = -1;
    }
  }
}
