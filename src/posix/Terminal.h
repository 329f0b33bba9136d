// What the parts of the POSIX console layer give each other: the terminal that the keys come from
// (ConsoleInput.cpp); what each signal does (SignalHandlers.cpp); the terminal's mode through the
// run, kept safe from signals, every look at it told whose it is by one rule (TerminalMode.cpp,
// ModeOwner.h); the keyboard protocol's life (KeyboardProtocol.cpp); the bytes read from the
// terminal and not yet taken as keys (TerminalBytes.cpp); and the console operations over them all
// (ConsoleInput.cpp).
#pragma once

#include "Clock.h"
#include "terminal/TerminalDecoder.h"

#include <csignal>
#include <cstddef>
#include <span>

// The terminal that the keys come from and whose mode the run changes, opened at start-up: -1 for
// none. Whether it was opened as the controlling terminal (/dev/tty).
int keys_terminal();
bool keys_terminal_controls();
// The descriptor itself where it is above the standard ones, or else a duplicate that is, with the
// original closed: -1 where none could be made.
int descriptor_above_standard(int descriptor);

// Start-up: what each signal does for the rest of the run.
void install_signal_handlers();
// Every signal that has a handler: what the end of the run holds off while it gives the mode back.
const sigset_t& handled_signals();
// The descriptor that a wait sleeps on beside the terminal: readable once the process was
// continued since the wait last drained it. -1 where there is none.
int continue_notices_descriptor();

// Whether another run may share the terminal, reading it at the same time: standard input or
// output is not the keys' terminal, as in cronometro | cronometro. A run alone at its terminal has
// no such neighbour.
bool terminal_may_be_shared();

// The steps of each wait. The first waits until the program is in the foreground, once: job control
// lets it touch the mode from there on.
// refused: job control refuses it for good, as it does in an orphaned background group.
enum class Foreground { reached, failed, refused };
Foreground reach_foreground();
// What a look at the terminal's mode found, for the run's reads.
enum class TerminalHold {
  ours,     // this run's raw mode, settled: the run reads
  settling, // this run's raw mode, set too lately to tell whether another run's set came after it
  anothers, // another run's raw mode: that run reads, and this one reads nothing
  others,   // a mode that another program reads keys in, or (a look alone) a shell's: not the run's
  unknown,  // the mode could not be read or set
};
// The look-and-set that every wait takes before it reads: looks at the mode, sets raw mode over a
// shell's mode, or over the user's own at the first wait (the mode to give back, saved now), pushes
// the keyboard protocol's flag over the run's settled raw mode, and pops it where another run's
// holds.
TerminalHold take_terminal();
// The look alone, which sets nothing: for the reads at the end of the run.
TerminalHold look_at_terminal();
// How long the run's raw mode still settles: 0 where it has settled.
int settle_left_ms();
// Whether the mode that the first set went over was a shell's, with line editing or echo: no other
// program reads keys in it, and the run may ask the terminal.
bool first_mode_reads_lines();
// The end of the run: the run's keyboard flags popped and the saved mode given back, for good.
// False where a flag of the run's could not be popped.
bool give_terminal_back();
// For the signal handlers, async-signal-safe: the run's keyboard flags popped and the saved mode
// back where the terminal holds the run's raw mode, as before the process ends or stops; and the
// look-and-set again where the run is on and in the foreground, as after a stop.
void give_saved_mode_back();
void set_raw_mode_again();
// What the saved mode says of the keys' bytes: the erase key, which tells Backspace from
// Ctrl+Backspace, and whether Enter arrives as a line feed (ICRNL).
unsigned char saved_erase_character();
bool saved_mode_reads_enter_as_line_feed();

// The terminal's keyboard protocol, and all the run knows of it (KeyboardProtocol.cpp). The first
// wait decides, once the terminal holds its settled raw mode: to ask where nothing is waiting to be
// read and no other program reads keys in the mode it found; to give way where another run holds
// the terminal; or to ask nothing.
enum class KeyboardQuestion { ask, give_way, ask_nothing };
bool keyboard_question_undecided();
void decide_keyboard_question(KeyboardQuestion decision);
// How long the answers may still take: 0 where none is awaited, the attributes' answer came, or the
// bound is past.
int answer_wait_left_ms();
// An answer the decoder found among the bytes it skipped. True where it is the flags' answer, in
// time: the terminal has the protocol, and the flag goes on at the next look.
bool take_terminal_answer(TerminalAnswer answer);
// Whether the run's flag is pushed: the keys come by the protocol.
bool keyboard_protocol_on();
// For the looks at the mode, async-signal-safe: where the terminal has the protocol, its flag pushed
// once; and every entry the run pushed popped, true where none is left.
void push_keyboard_flags();
bool pop_keyboard_flags();

// refused: job control refuses the read for good, as it does in an orphaned background group.
enum class ByteRead { got, none_in_time, hung_up, refused, failed };

// What a read of the terminal waits for first: a key's first byte, as long as it takes, looking
// where the program stands; the rest of a sequence, within a time limit; or the answers still to
// come at the run's end, within a time limit, in the foreground only.
enum class ReadFor { key, rest, answers };
// Appends one byte from the terminal to the queue, waiting up to timeout_ms for it (ReadFor::key:
// as long as it takes), and notes when it was read.
ByteRead read_byte(int terminal, ReadFor wait, int timeout_ms);
// For the continue's handler, async-signal-safe: the bytes the terminal was seen to hold may be gone.
void forget_waiting_bytes();
std::span<const unsigned char> queued_bytes();
// When the first queued byte was read.
ClockReading first_queued_arrival();
bool queue_is_full();
void drop_queued(std::size_t count);

// Where the program stands with the terminal. In the foreground: its process group is the
// foreground one, or the terminal has no job control (it never was the controlling one, or it hung
// up). Lost: it was the controlling terminal and is not any more, since the session's leader ended
// and the terminal left the session with it, or it has no foreground group at all; nothing refuses
// a read or a change of mode there, and whatever is typed belongs to whoever the terminal serves
// next.
enum class TerminalStanding { foreground, background, lost };
TerminalStanding terminal_standing();
inline bool terminal_in_foreground() { return terminal_standing() == TerminalStanding::foreground; }
// The keys' terminal hung up: the process ends by SIGHUP, as a terminal program does, unless SIGHUP
// was ignored at start; then this returns and every later wait ends at once.
void end_by_hang_up();
bool keys_terminal_hung_up();
// Whether standard output is the keys' terminal, as start-up found it.
bool keys_terminal_is_standard_output();

// The system calls beneath the byte reads (TerminalSource.cpp), which the tests script.
// One byte: 1; 0 at end of file; -1 with errno. It sleeps until a byte comes, and a job in the
// background stops there (SIGTTIN), as any reader of the terminal does.
long read_terminal_byte(int terminal, unsigned char& byte);
// write(2), async-signal-safe: how many bytes went, or -1 with errno.
long write_terminal(int terminal, const char* bytes, std::size_t count);
// Async-signal-safe: waits up to timeout_ms for the terminal to take output again.
void wait_until_terminal_takes_output(int terminal, int timeout_ms);
// How a wait for the terminal ended. readable: a byte, or a hang-up or an error, which the read that
// follows tells. interrupted: a signal came, or the continue notices were readable (drained now).
enum class TerminalWait { readable, timed_out, interrupted, failed };
// Waits up to timeout_ms (-1: as long as it takes) for the terminal, or for the continue notices
// (-1: none).
TerminalWait wait_for_terminal(int terminal, int continue_notices, int timeout_ms);
// Sleeps up to timeout_ms, or until a signal or a continue notice (drained then) comes.
void sleep_unless_continued(int continue_notices, int timeout_ms);
// Sleeps duration_ms, or until a signal comes, with no descriptor to wait on.
void pause_for(int duration_ms);
// How many bytes the terminal holds for reading now: 0 where it cannot tell.
std::size_t terminal_bytes_waiting(int terminal);
