// What the parts of the POSIX console layer give each other: the terminal's mode, kept safe from
// signals (TerminalMode.cpp); the bytes read from the terminal and not yet taken as keys
// (TerminalBytes.cpp); and the console operations over both (ConsoleInput.cpp).
#pragma once

#include "Clock.h"

#include <cstddef>
#include <span>

// Start-up: what each signal does for the rest of the run.
void install_signal_handlers();
// Remembers the terminal and its mode, to give back.
bool save_terminal_mode(int descriptor_to_watch);
// Sets mode 0 on the terminal that save_terminal_mode remembered.
bool set_terminal_raw_mode();
// Gives the saved mode back.
bool restore_terminal_mode();
// The saved mode's erase key, which tells Backspace from Ctrl+Backspace.
unsigned char saved_erase_character();

enum class ByteRead { got, none_in_time, failed };

// Appends one byte from the terminal to the queue, waiting up to timeout_ms for it (-1: as long as
// it takes), and notes when it was read.
ByteRead read_byte(int terminal, int timeout_ms);
std::span<const unsigned char> queued_bytes();
// When the first queued byte was read.
ClockReading first_queued_arrival();
bool queue_is_full();
void drop_queued(std::size_t count);

// The system calls beneath the byte reads (TerminalSource.cpp), which the tests script.
// One byte: 1; 0 at end of file; -1 with errno, EAGAIN when none is there yet.
long read_terminal_byte(int terminal, unsigned char& byte);
// Waits up to timeout_ms (-1: as long as it takes) for the terminal to be readable: 1; 0 when the
// time ran out; -1 on failure.
int wait_for_terminal(int terminal, int timeout_ms);
