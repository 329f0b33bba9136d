// Turns the bytes a terminal sends into key-down records, one key at a time. It never reads: the
// caller keeps the bytes, feeds them in, and drops what the decoder says it consumed.
#pragma once

#include "console/ConsoleInput.h"

#include <cstddef>
#include <span>

enum class DecodeStatus {
  key,        // a key press: the record, made of the first `consumed` bytes
  skipped,    // `consumed` bytes that stand for no key (an unknown sequence, say)
  incomplete, // the bytes may be the start of a longer sequence: wait for more
};

// What the bytes after those consumed go on with: nothing begun, or a control sequence or string
// that is no key and is skipped as it streams, however long it is. The caller hands it back with
// the next bytes, and ends it where no byte comes within the time a sequence takes: a string whose
// end never comes then leaves the keys typed after it as keys.
enum class OpenInput {
  none,
  sequence, // a CSI sequence past its length limit: up to its final byte
  string,   // DCS, APC, PM or SOS: up to ST (ESC \)
  osc,      // an operating system command: up to ST or BEL
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::incomplete;
  std::size_t consumed = 0;
  InputRecord record;
  OpenInput open = OpenInput::none; // what the bytes after the consumed ones continue
};

// The decoder never answers incomplete for more bytes than this, so a buffer longer than this always
// makes progress.
inline constexpr std::size_t longest_undecided_input = 256;

// Terminals that send the same bytes for other keys. CSI 29~ is the Menu key in the xterm family,
// and Shift+F6 in rxvt and the Linux console, whose Menu key sends it too.
enum class TerminalFamily { xterm, rxvt };

// What the decoder must know of the terminal.
struct TerminalKind {
  unsigned char erase_character = 0x7F; // the terminal's erase key: Backspace, not Ctrl+Backspace
  TerminalFamily family = TerminalFamily::xterm;
  // Whether the terminal turns Enter's CR into a line feed as it arrives (ICRNL), as it usually does;
  // then a line feed is Enter, and Ctrl+J, which sends it too, reads as Enter.
  bool line_feed_is_enter = true;
  // Whether the terminal sends its keys by the keyboard protocol of kitty and its followers, which a
  // program turned on: CSI P is F1 then, where st, which has no such protocol, sends it for Delete.
  bool keyboard_protocol = false;
};

// The family a terminal type (TERM) names: rxvt for "rxvt..." and "linux...", xterm for anything
// else, and for none.
TerminalFamily terminal_family(const char* terminal_type);

// Decodes the first key in bytes, which continue what the previous result left open. While
// more_may_follow is true, bytes that could begin a longer sequence are incomplete; once it is false
// (no more came in time) they are decided as they stand, and nothing is left open.
DecodeResult decode_terminal_bytes(std::span<const unsigned char> bytes, bool more_may_follow,
                                   const TerminalKind& kind, OpenInput within = OpenInput::none);

// What a terminal answers to the questions the program asks it at its first wait, found among the
// bytes the decoder skipped: the flags of its keyboard protocol in force (CSI ? flags u), which only
// a terminal with the protocol sends, and its primary device attributes (CSI ? ... c), which every
// terminal of the VT100 family sends, after the former.
enum class TerminalAnswer { none, keyboard_flags, device_attributes };
TerminalAnswer terminal_answer(std::span<const unsigned char> skipped_bytes);
