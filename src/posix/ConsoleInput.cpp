// The console input layer over a POSIX terminal: the terminal stands in for the console's input
// buffer, and its bytes are decoded into key-down records.
#include "console/ConsoleInput.h"

#include "Terminal.h"
#include "terminal/TerminalDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <string_view>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal that the keys come from (open_terminal), a descriptor of this program's own, never
// standard input itself: keys come from the keyboard even when standard input is a file.
int terminal = -1;
// It is the controlling terminal: job control says whether the program has it.
bool controlling = false;
// The terminal hung up: no wait reads it again.
bool hung_up = false;
// Standard output is the keys' terminal: a hang-up there loses the run's text.
bool output_on_keys_terminal = false;
// Standard input or output is not the keys' terminal: another run may read it beside this one.
bool may_be_shared = false;

// Which keys the terminal's ambiguous sequences stand for, and whether the terminal takes control
// sequences at all (TERM=dumb takes none): the terminal type is the one thing every terminal program
// reads to know, and the only environment this program reads.
TerminalFamily family = TerminalFamily::xterm;

// How long the next byte of a sequence may take to arrive before the bytes are taken as they stand.
// A terminal sends a whole sequence at once, but a slow serial line (33 ms a byte at 300 baud), a
// stalled network link or a busy machine can part it: bytes up to this far apart still make one
// key. A person cannot type ESC and [ that fast. It costs a lone Esc, a lone UTF-8 lead byte and
// ESC [, ESC O or ESC ] on their own that much before the wait ends, and moves no interval: a key's
// moment is its first byte's.
constexpr int sequence_timeout_ms = 50;

// The terminal to read keys from, as a descriptor of this program's own: the controlling terminal,
// or else, where the process has none (su and setsid start it in a session of its own), the terminal
// that standard input, output or error is, opened by its name, or where that is refused (su to
// another user, whom the terminal does not belong to), a duplicate of that very descriptor. None: -1.
int open_terminal() {
  // O_NOCTTY: opening a terminal must not change which terminal controls the process.
  constexpr int flags = O_RDWR | O_NOCTTY | O_CLOEXEC;
  int descriptor = open("/dev/tty", flags);
  controlling = descriptor >= 0;
  for (int standard = STDIN_FILENO; descriptor < 0 && standard <= STDERR_FILENO; ++standard) {
    if (isatty(standard) == 1) {
      if (const char* name = ttyname(standard); name != nullptr) {
        descriptor = open(name, flags);
      }
    }
  }
  for (int standard = STDIN_FILENO; descriptor < 0 && standard <= STDERR_FILENO; ++standard) {
    // The duplicate shares its open file with the shell: nothing changes its file status flags.
    if (isatty(standard) == 1) {
      descriptor = fcntl(standard, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    }
  }
  return descriptor_above_standard(descriptor);
}

// Told at start-up, while the terminal still answers: once it hangs up, the controlling terminal's
// descriptors answer no question, and /dev/tty's own device number is no terminal's. Standard
// output is the controlling terminal where tcgetsid answers for it; any other terminal is the same
// device or not.
bool is_keys_terminal(int descriptor) {
  if (terminal < 0 || isatty(descriptor) != 1) {
    return false;
  }
  if (controlling) {
    return tcgetsid(descriptor) != -1;
  }
  struct stat given {};
  struct stat keys {};
  return fstat(descriptor, &given) == 0 && fstat(terminal, &keys) == 0 && given.st_rdev == keys.st_rdev;
}

// Job control refuses the terminal for good: the run is left in an orphaned background group (its
// shell ended, or it was started so), and no shell can bring it back. A refused wait is no key, and a
// run that can take none would write a report of no interval, so the run ends here, with its mode
// back where its own raw mode still holds, and a failure.
[[noreturn]] void end_by_refusal() {
  give_terminal_back();
  std::cerr << "cronometro: il terminale rifiuta la lettura a un gruppo di processi orfano\n";
  std::exit(1);
}

// The next byte from the terminal, or why none came. A hang-up is no key: the program ends as a
// terminal program does, or, with SIGHUP ignored, every wait from here on ends at once.
ByteRead next_byte(ReadFor wait, int timeout_ms) {
  if (hung_up) {
    return ByteRead::failed;
  }
  const ByteRead read = read_byte(terminal, wait, timeout_ms);
  if (read == ByteRead::refused) {
    end_by_refusal();
  }
  if (read != ByteRead::hung_up) {
    return read;
  }
  hung_up = true;
  end_by_hang_up();
  return ByteRead::failed;
}

// Decided once, at the first wait's first read, with the run's raw mode settled: another run that
// set its own after this one's look shows by then. Asked with raw mode set in the foreground, so that
// the answers are neither echoed nor read by the shell; only where no byte waits to be read, since a
// key typed ahead belongs to the run or to the shell after it, and an answer queued behind it could
// not be taken without taking the key; and only over a shell's mode, as another program may read
// keys in any other (cronometro | less), and the answers would reach it as keys. Where another run
// holds the terminal, this one gives way: that run may have asked, and this one asks nothing.
void decide_protocol_question() {
  TerminalHold hold = take_terminal();
  while (hold == TerminalHold::settling) {
    pause_for(settle_left_ms());
    hold = take_terminal();
  }
  if (hold == TerminalHold::anothers) {
    decide_keyboard_question(KeyboardQuestion::give_way);
    return;
  }
  const char* type = std::getenv("TERM");
  const bool dumb = type != nullptr && std::string_view(type) == "dumb";
  const bool may_ask = hold == TerminalHold::ours && first_mode_reads_lines() && !dumb && !hung_up &&
                       queued_bytes().empty() && terminal_in_foreground() &&
                       terminal_bytes_waiting(terminal) == 0;
  decide_keyboard_question(may_ask ? KeyboardQuestion::ask : KeyboardQuestion::ask_nothing);
}

// What the bytes still to come continue: a control sequence or string that the decoder skips as it
// streams, begun in an earlier read.
OpenInput open_input = OpenInput::none;

// How long the next byte of a sequence or string may take: longer while an answer is awaited.
int rest_timeout_ms() { return std::max(sequence_timeout_ms, answer_wait_left_ms()); }

TerminalKind terminal_kind() {
  return {saved_erase_character(), family, saved_mode_reads_enter_as_line_feed(), keyboard_protocol_on()};
}

// The next thing the queued bytes and those that come make: a key, or bytes that stand for none, an
// answer of the terminal's among them, which is taken here. first: what the wait for the first byte
// is for, where nothing is queued, within first_ms (a key's: as long as it takes). A key is read up
// to its last byte and no further, but for one exception: the decoder needs the byte after some keys
// to tell them from the start of a longer sequence. Those are ESC O, then a control byte or a byte
// above 127 (Alt+O; a printable byte ends an SS3 sequence, known or not); ESC and a string's
// introducer, then the same (Alt+P, Alt+], Alt+_, Alt+^, Alt+X; a printable byte begins the
// string); CSI M, then a control byte (st's Ctrl+Delete); ESC, then another sequence or a control
// byte (Alt+[, Alt+Esc); a broken-off sequence or string, then the ESC or control byte that broke
// it; and a UTF-8 lead byte, then a byte that does not continue it (the lead byte taken as
// Latin-1). A control string or a sequence past any key's length is dropped as it streams, a few
// bytes at a time, and ends where no byte comes in time. The byte that decided stays queued for the next
// wait; after the last wait it is lost, since a terminal cannot take a byte back. While an answer is awaited,
// the bytes of a sequence may come as far apart as the answer may still take: an answer parted in time is
// never taken for keys.
bool next_decoded(ReadFor first, int first_ms, DecodeResult& decoded) {
  if (queued_bytes().empty() && open_input != OpenInput::none) {
    // A string or sequence goes on within the time a sequence takes, or its end never comes: then it
    // ends here, and the next byte is a key's again.
    const ByteRead more = next_byte(ReadFor::rest, rest_timeout_ms());
    if (more == ByteRead::failed) {
      return false;
    }
    if (more != ByteRead::got) {
      open_input = OpenInput::none;
      decoded = {DecodeStatus::skipped, 0, {}, OpenInput::none};
      return true;
    }
  }
  if (queued_bytes().empty() && next_byte(first, first_ms) != ByteRead::got) {
    return false;
  }
  for (;;) {
    // Asked again for each key: the protocol's flag may have been pushed since the last.
    decoded = decode_terminal_bytes(queued_bytes(), true, terminal_kind(), open_input);
    if (decoded.status != DecodeStatus::incomplete) {
      break;
    }
    const ByteRead more =
        queue_is_full() ? ByteRead::none_in_time : next_byte(ReadFor::rest, rest_timeout_ms());
    if (more == ByteRead::failed) {
      return false;
    }
    if (more != ByteRead::got) {
      decoded = decode_terminal_bytes(queued_bytes(), false, terminal_kind(), open_input);
      break;
    }
  }
  open_input = decoded.open;
  // The flag goes on over the run's raw mode, by the look.
  if (decoded.status == DecodeStatus::skipped &&
      take_terminal_answer(terminal_answer(queued_bytes().first(decoded.consumed)))) {
    (void)take_terminal();
  }
  return true;
}

// The run's end, with raw mode still set: the answers still to come are read here, within their
// bound, so that none reaches the shell. Whatever else is read meanwhile is lost with them: keys
// typed within the answers' round trip, beyond the run's, and no shell gets them. Out of the
// foreground no read comes: it would stop the program, and the answers are the shell's then.
void take_answers_still_to_come() {
  DecodeResult decoded;
  for (int left_ms = answer_wait_left_ms(); left_ms > 0 && !hung_up; left_ms = answer_wait_left_ms()) {
    if (!next_decoded(ReadFor::answers, left_ms, decoded)) {
      return;
    }
    drop_queued(decoded.consumed);
  }
}

} // namespace

// With standard output closed a new descriptor would become 1, and the report would go to the
// terminal or a pipe while the program believes it wrote to standard output.
int descriptor_above_standard(int descriptor) {
  if (descriptor < 0 || descriptor > STDERR_FILENO) {
    return descriptor;
  }
  const int high = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(descriptor);
  return high;
}

int keys_terminal() { return terminal; }

bool keys_terminal_controls() { return controlling; }

bool keys_terminal_hung_up() { return hung_up; }

bool keys_terminal_is_standard_output() { return output_on_keys_terminal; }

bool terminal_may_be_shared() { return may_be_shared; }

void console_open() {
  install_signal_handlers();
  family = terminal_family(std::getenv("TERM"));
  terminal = open_terminal();
  output_on_keys_terminal = is_keys_terminal(STDOUT_FILENO);
  may_be_shared = !is_keys_terminal(STDIN_FILENO) || !output_on_keys_terminal;
}

// A flag of the keyboard protocol that could not be popped leaves the shell's Ctrl+C a sequence: the
// run says so, with the mend, and fails.
bool console_close() {
  if (terminal < 0) {
    return true;
  }
  take_answers_still_to_come();
  const bool popped = give_terminal_back();
  close(terminal);
  terminal = -1;
  if (!popped && !hung_up) {
    std::cerr << "cronometro: il terminale resta nel protocollo della tastiera; printf '\\e[<u' lo "
                 "ripristina\n";
  }
  return popped || hung_up;
}

// The first wait saves no mode yet: the look-and-set saves the one it sets raw mode over.
bool console_save_mode() {
  const Foreground foreground = reach_foreground();
  if (foreground == Foreground::refused) {
    end_by_refusal();
  }
  return foreground == Foreground::reached;
}

bool console_set_raw_mode() { return take_terminal() != TerminalHold::unknown; }

// A wait's end keeps raw mode for the next wait: the run gives the terminal back once, at its end.
bool console_restore_mode() { return true; }

bool console_read_record(InputRecord& record) {
  if (keyboard_question_undecided()) {
    decide_protocol_question();
  }
  DecodeResult decoded;
  for (;;) {
    if (!next_decoded(ReadFor::key, -1, decoded)) {
      return false;
    }
    const ClockReading arrived = first_queued_arrival();
    drop_queued(decoded.consumed);
    if (decoded.status == DecodeStatus::key) {
      record = decoded.record;
      record.arrived = arrived;
      return true;
    }
  }
}
