// The console input layer over a POSIX terminal: the controlling terminal stands in for the
// console's input buffer, and the terminal's bytes are decoded into key-down records.
#include "console/ConsoleInput.h"
#include "console/TerminalDecoder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The controlling terminal, never standard input: keys come from the keyboard even when standard
// input is a file.
int terminal = -1;

// The mode to give back, and mode 0 to set again after a stop. The signal handlers read both, so
// they are written only while the handlers are not installed.
termios saved_mode{};
termios raw_mode{};

// Bytes read from the terminal but not yet taken as keys. They outlive the call that read them, so
// keys typed or pasted ahead end the waits that follow, in order.
unsigned char queued[4 * longest_undecided_input];
std::size_t queued_count = 0;

// How long the rest of a sequence may take to arrive before the bytes are taken as they stand: a
// terminal sends a whole sequence at once, a person cannot type ESC and [ that fast.
constexpr int sequence_timeout_ms = 10;

// Signals that would otherwise end the process with the terminal left without echo. With ISIG off
// they can only come from outside, never from the keyboard.
constexpr int FatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
struct sigaction previous_fatal[std::size(FatalSignals)];
struct sigaction previous_stop;

// Signal handlers: only async-signal-safe calls (tcsetattr, sigaction, sigprocmask, raise). The one
// that returns to the interrupted read leaves errno as it found it.
extern "C" void restore_and_die(int signal_number) {
  tcsetattr(terminal, TCSANOW, &saved_mode);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  // The signal is blocked while its handler runs: it is delivered again, now with its default
  // action, as soon as the handler returns, so the parent sees the real cause.
  (void)raise(signal_number);
}

extern "C" void restore_and_stop(int signal_number) {
  const int saved_errno = errno;
  tcsetattr(terminal, TCSANOW, &saved_mode);
  struct sigaction stop_action {};
  stop_action.sa_handler = SIG_DFL;
  sigemptyset(&stop_action.sa_mask);
  struct sigaction own_action {};
  sigaction(signal_number, &stop_action, &own_action);
  sigset_t stop_set;
  sigemptyset(&stop_set);
  sigaddset(&stop_set, signal_number);
  sigprocmask(SIG_UNBLOCK, &stop_set, nullptr);
  (void)raise(signal_number); // stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &stop_set, nullptr);
  sigaction(signal_number, &own_action, nullptr);
  tcsetattr(terminal, TCSANOW, &raw_mode);
  errno = saved_errno;
}

// Installs handler for the signal unless it was ignored, which it then stays.
void install(int signal_number, void (*handler)(int), struct sigaction& previous) {
  sigaction(signal_number, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = handler;
  // While one handler restores the terminal, the others wait.
  sigemptyset(&action.sa_mask);
  for (const int fatal : FatalSignals) {
    sigaddset(&action.sa_mask, fatal);
  }
  sigaddset(&action.sa_mask, SIGTSTP);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

void install_signal_handlers() {
  for (std::size_t i = 0; i < std::size(FatalSignals); ++i) {
    install(FatalSignals[i], restore_and_die, previous_fatal[i]);
  }
  install(SIGTSTP, restore_and_stop, previous_stop);
}

void remove_signal_handlers() {
  for (std::size_t i = 0; i < std::size(FatalSignals); ++i) {
    sigaction(FatalSignals[i], &previous_fatal[i], nullptr);
  }
  sigaction(SIGTSTP, &previous_stop, nullptr);
}

// A system call, made again for as long as a signal interrupts it.
template <typename Call> auto retry_interrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) {
      return result;
    }
  }
}

bool set_mode(const termios& mode) {
  // TCSANOW: the flushing forms would throw away keys typed ahead.
  return retry_interrupted([&] { return tcsetattr(terminal, TCSANOW, &mode); }) == 0;
}

// Appends what the terminal has, blocking until it has something. End of file or an error (a hangup
// gives either) is a failure: the caller gives up instead of reading again.
bool read_more() {
  const ssize_t count =
      retry_interrupted([] { return read(terminal, queued + queued_count, sizeof queued - queued_count); });
  if (count <= 0) {
    return false;
  }
  queued_count += static_cast<std::size_t>(count);
  return true;
}

bool more_arrives_soon() {
  pollfd waiting{terminal, POLLIN, 0};
  return retry_interrupted([&] { return poll(&waiting, 1, sequence_timeout_ms); }) > 0;
}

void drop_queued(std::size_t count) {
  std::copy(queued + count, queued + queued_count, queued);
  queued_count -= count;
}

} // namespace

void console_open() {
  // O_NOCTTY: opening the terminal must not change which terminal controls the process.
  int descriptor = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  // With standard output closed the terminal would become descriptor 1, and the report would go to
  // the screen while the program believes it wrote to standard output.
  if (descriptor >= 0 && descriptor <= STDERR_FILENO) {
    const int high = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(descriptor);
    descriptor = high;
  }
  terminal = descriptor;
}

void console_close() {
  if (terminal >= 0) {
    close(terminal);
    terminal = -1;
  }
}

bool console_save_mode() { return tcgetattr(terminal, &saved_mode) == 0; }

bool console_set_raw_mode() {
  raw_mode = saved_mode;
  // ICANON: keys one at a time, without Enter. ECHO, ECHONL: nothing typed appears. ISIG: Ctrl+C,
  // Ctrl+\ and Ctrl+Z are keys, not signals. IEXTEN: Ctrl+V and Ctrl+O are keys too.
  raw_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  // IXON: Ctrl+S and Ctrl+Q are keys, not flow control. ICRNL, INLCR, IGNCR: Enter and Ctrl+J
  // arrive as the bytes the keyboard sent.
  raw_mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
  // One byte is enough for read() to return, with no time limit: the wait blocks without polling.
  raw_mode.c_cc[VMIN] = 1;
  raw_mode.c_cc[VTIME] = 0;
  // The output flags stay: the report is written after the mode is back anyway.
  install_signal_handlers();
  if (!set_mode(raw_mode)) {
    remove_signal_handlers();
    return false;
  }
  return true;
}

bool console_restore_mode() {
  const bool restored = set_mode(saved_mode);
  remove_signal_handlers();
  return restored;
}

bool console_read_record(InputRecord& record) {
  const unsigned char erase_character = saved_mode.c_cc[VERASE];
  for (;;) {
    if (queued_count == 0 && !read_more()) {
      return false;
    }
    const std::span<const unsigned char> bytes(queued, queued_count);
    DecodeResult decoded = decode_terminal_bytes(bytes, true, erase_character);
    if (decoded.status == DecodeStatus::incomplete) {
      if (more_arrives_soon()) {
        if (!read_more()) {
          return false;
        }
        continue;
      }
      decoded = decode_terminal_bytes(bytes, false, erase_character);
    }
    drop_queued(decoded.consumed);
    if (decoded.status == DecodeStatus::key) {
      record = decoded.record;
      return true;
    }
  }
}
