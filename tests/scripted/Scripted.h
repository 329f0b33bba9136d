// Control of the scripted platform layer that the unit tests link in place of the real one.
#pragma once

#include "console/ConsoleInput.h"

#include <cstdint>
#include <deque>
#include <string>

struct ConsoleScript {
  // Records handed out oldest first; reading past the last one fails, so no test can block.
  std::deque<InputRecord> records;
  bool save_fails = false;
  bool set_fails = false;
  bool restore_fails = false;
  bool raw = false; // whether the scripted console is in raw mode
  int saves = 0;
  int sets = 0;
  int restores = 0;
  int reads = 0;
  int reads_outside_raw = 0;
};

struct PlatformScript {
  std::deque<std::uint32_t> ticks; // readings of the tick counter, oldest first
  ClockReading clock{0, 1000};     // what the platform's clock reads
  bool output_is_console = false;
  bool output_device_lost = false; // standard output was the keys' terminal, and it hung up
};

extern ConsoleScript console_script;
extern PlatformScript platform_script;

// What happened, in order: K a record read, F a failed read, T a tick reading. Tests add their own.
extern std::string event_log;

void reset_scripts();

// Shorthands for records.
InputRecord key_down(std::uint16_t virtual_key, unsigned char character, std::uint32_t control_state = 0);
InputRecord key_up(std::uint16_t virtual_key, unsigned char character);
InputRecord other_event();
