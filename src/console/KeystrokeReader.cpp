#include "console/KeystrokeReader.h"

#include "console/ExtendedKeyTable.h"

namespace {

// The second code of a two-code key, which the next call hands out without touching the console;
// -1 when there is none.
int pending_code = -1;

bool is_letter_key(std::uint16_t virtual_key) { return virtual_key >= 0x41 && virtual_key <= 0x5A; }

} // namespace

int record_value(const InputRecord& record) {
  if (!record.is_key_event || !record.key_down) {
    return no_code;
  }
  // A character byte wins over every modifier: Ctrl+C arrives as the byte 3.
  if (record.character != 0) {
    return record.character;
  }
  const std::int16_t* row = find_extended_key(record.virtual_key);
  if (row == nullptr) {
    return no_code;
  }
  const std::uint32_t state = record.control_state;
  if ((state & (right_alt_pressed | left_alt_pressed)) != 0) {
    return row[key_alt];
  }
  if ((state & (right_ctrl_pressed | left_ctrl_pressed)) != 0) {
    return row[key_ctrl];
  }
  if ((state & shift_pressed) != 0) {
    return row[key_shift];
  }
  // A plain letter without a character (a dead key, an input method) is the single code 0.
  if (is_letter_key(record.virtual_key)) {
    return record.character;
  }
  return row[key_plain];
}

int read_keystroke() {
  if (pending_code != -1) {
    const int code = pending_code;
    pending_code = -1;
    return code;
  }
  if (!console_save_mode()) {
    return -1;
  }
  if (!console_set_raw_mode()) {
    return -1;
  }
  int result = -1;
  InputRecord record;
  while (console_read_record(record)) {
    const int value = record_value(record);
    if (value == no_code) {
      continue;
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
  if (!console_restore_mode()) {
    return -1;
  }
  return result;
}

void keystroke_reader_open() { console_open(); }

void keystroke_reader_close() { console_close(); }
