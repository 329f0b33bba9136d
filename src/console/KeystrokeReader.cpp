#include "console/KeystrokeReader.h"

#include "console/ExtendedKeyTable.h"

namespace {

constexpr int no_pending_code = -1;

// The second code of a two-code key, which the next call hands out without touching the console.
int pending_code = no_pending_code;

// When the key of the last code arrived; a pending second code keeps its key's moment.
ClockReading key_moment{0, 1};

// A wait that gives no key ends when it gives up.
int no_key() {
  key_moment = read_clock();
  return console_unusable;
}

// The value a record stands for: no_code when it ends no wait, a single code, or second_code_flag
// with the second code in its low byte for a key that gives 0 and then that code.
int record_value(const InputRecord& record) {
  if (!record.is_key_event || !record.key_down) {
    return no_code;
  }
  // A character byte wins over every modifier: Ctrl+C arrives as the byte 3.
  if (record.character != 0) {
    return record.character;
  }
  const ExtendedKey& row = find_extended_key(record.virtual_key);
  const std::uint32_t state = record.control_state;
  if ((state & (right_alt_pressed | left_alt_pressed)) != 0) {
    return row.alt;
  }
  if ((state & (right_ctrl_pressed | left_ctrl_pressed)) != 0) {
    return row.ctrl;
  }
  if ((state & shift_pressed) != 0) {
    return row.shift;
  }
  return row.plain;
}

} // namespace

int read_keystroke() {
  if (pending_code != no_pending_code) {
    const int code = pending_code;
    pending_code = no_pending_code;
    return code;
  }
  if (!console_save_mode() || !console_set_raw_mode()) {
    return no_key();
  }
  int result = console_unusable;
  InputRecord record;
  while (console_read_record(record)) {
    const int value = record_value(record);
    if (value == no_code) {
      continue;
    }
    // Never earlier than the moment the wait before ended: a key whose first bytes were read before
    // that wait failed keeps them queued, and their moment is the failed wait's past.
    if (record.arrived.ticks >= key_moment.ticks) {
      key_moment = record.arrived;
    }
    if ((value & second_code_flag) != 0) {
      pending_code = value & 0xFF;
      result = 0;
    } else {
      result = value;
    }
    break;
  }
  // A pending second code survives a failed restore: the key was read, only this code is lost.
  if (!console_restore_mode() || result == console_unusable) {
    return no_key();
  }
  return result;
}

ClockReading keystroke_moment() { return key_moment; }

void keystroke_reader_open() { console_open(); }

bool keystroke_reader_close() { return console_close(); }
