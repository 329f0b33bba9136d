#include "ModeOwner.h"

#include <cstdint>

namespace {

// The control characters that raw mode leaves unread, and that a shell's line editor leaves alone
// too where it takes a run's raw mode for its own (bash does after an orphaned run): VEOL2, VEOL and
// VREPRINT serve the kernel's line editing alone (ICANON, off), and VDISCARD its extensions
// (IEXTEN, off). Not VKILL, VWERASE or VLNEXT: readline and zle bind them to keys of their own, and
// a byte of the id there would make a letter erase the line. VERASE stays the shell's, as the
// decoder tells Backspace by it; and VEOL holds none of the id where it shares its place with VMIN
// or VTIME (System V's). Three bytes hold every id the systems hand out: Linux's up to 2^22, the
// BSDs' and macOS's up to 99999. The tag is a byte that no terminal's settings give an end of line:
// C1's string terminator, which is no character in UTF-8 either.
constexpr cc_t run_tag = 0x9C;
constexpr int tag_place = VEOL2;
constexpr bool eol_free = VEOL != VMIN && VEOL != VTIME;
constexpr int id_places[] = {VREPRINT, VDISCARD, VEOL};
constexpr int id_bytes = eol_free ? 3 : 2;

// Line editing or echo on: someone reads lines here, not keys.
bool reads_lines(const termios& mode) { return (mode.c_lflag & static_cast<tcflag_t>(ICANON | ECHO)) != 0; }

// What the run's raw mode changes, as another run's raw mode has it too: read keys one at a time, with
// no signal or flow-control keys.
bool has_run_flags(const termios& mode) {
  return (mode.c_lflag & static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN)) == 0 &&
         (mode.c_iflag & static_cast<tcflag_t>(IXON | INLCR | IGNCR | ISTRIP | PARMRK | INPCK)) == 0;
}

} // namespace

void put_run_mark(termios& mode, pid_t run) {
  auto id = static_cast<std::uint32_t>(run);
  mode.c_cc[tag_place] = run_tag;
  for (int at = 0; at < id_bytes; ++at) {
    mode.c_cc[id_places[at]] = static_cast<cc_t>(id & 0xFF);
    id >>= 8;
  }
}

pid_t run_marked(const termios& mode) {
  if (mode.c_cc[tag_place] != run_tag) {
    return 0;
  }
  std::uint32_t id = 0;
  for (int at = id_bytes - 1; at >= 0; --at) {
    id = id << 8 | mode.c_cc[id_places[at]];
  }
  return static_cast<pid_t>(id);
}

ModeOwner mode_owner(const termios& mode, const termios& own_raw, pid_t own, bool (*lives)(pid_t)) {
  if (reads_lines(mode)) {
    return ModeOwner::shell;
  }
  const pid_t marked = run_marked(mode);
  // A mode that another program made from the run's, changing its flags, carries the mark but is that
  // program's: only the flags the run set make it the run's.
  if (marked == own && marked > 0) {
    return mode.c_lflag == own_raw.c_lflag && mode.c_iflag == own_raw.c_iflag ? ModeOwner::this_run
                                                                              : ModeOwner::other;
  }
  if (marked > 0 && has_run_flags(mode) && lives(marked)) {
    return ModeOwner::another_run;
  }
  return ModeOwner::other;
}
