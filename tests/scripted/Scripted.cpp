/*
 * Answers the console and platform calls from two global structs, with no real console behind
 * them. A test fills console_script and platform_script, runs the code under test, then checks the
 * counters and event_log. These globals outlive a test, so reset_scripts has to run before the
 * next one fills them.
 */
#include "Scripted.h"

#include "StandardOutput.h"
#include "TickCounter.h"

ConsoleScript console_script;
PlatformScript platform_script;
std::string event_log;

void reset_scripts() {
  console_script = {};
  platform_script = {};
  event_log.clear();
}

InputRecord key_down(std::uint16_t virtual_key, unsigned char character, std::uint32_t control_state) {
  return {true, true, virtual_key, character, control_state};
}

InputRecord key_up(std::uint16_t virtual_key, unsigned char character) {
  return {true, false, virtual_key, character, 0};
}

InputRecord other_event() { return {false, false, 0, 0, 0}; }

void console_open() {}

bool console_close() { return true; }

bool console_save_mode() {
  ++console_script.saves;
  return !console_script.save_fails;
}

namespace {

// A refused change leaves the mode as it was.
bool change_mode(int& changes, bool fails, bool raw) {
  // Counted before the outcome is known, so two refused sets still leave sets at 2.
  ++changes;
  if (!fails) {
    console_script.raw = raw;
  }
  return !fails;
}

} // namespace

bool console_set_raw_mode() { return change_mode(console_script.sets, console_script.set_fails, true); }

bool console_restore_mode() {
  return change_mode(console_script.restores, console_script.restore_fails, false);
}

bool console_read_record(InputRecord& record) {
  ++console_script.reads;
  // A read outside raw mode is only counted; it still takes a record if there is one.
  if (!console_script.raw) {
    ++console_script.reads_outside_raw;
  }
  if (console_script.records.empty()) {
    event_log += 'F';
    return false;
  }
  record = console_script.records.front();
  console_script.records.pop_front();
  event_log += 'K';
  return true;
}

const std::string_view line_end = "\r\n";

std::uint32_t last_key_tick() {
  event_log += 'T';
  // Running out is no failure here: ticks {5} gives 5, then 0 on each later call, and every call
  // logs its T.
  if (platform_script.ticks.empty()) {
    return 0;
  }
  const std::uint32_t reading = platform_script.ticks.front();
  platform_script.ticks.pop_front();
  return reading;
}

bool output_is_console() { return platform_script.output_is_console; }

int output_failure_errno(int c_errno) { return c_errno; }

bool output_device_lost() { return platform_script.output_device_lost; }

ClockReading read_clock() { return platform_script.clock; }
