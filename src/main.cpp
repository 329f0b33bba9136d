#include "LineOutput.h"
#include "StandardOutput.h"
#include "Stopwatch.h"
#include "TickCounter.h"
#include "console/KeystrokeReader.h"

// The command line is not read: there is nothing to configure.
int main() {
  keystroke_reader_open();
  prepare_standard_output();
  warm_tick_counter();
  const int status = exit_status_after_output(run_stopwatch());
  return keystroke_reader_close() ? status : 1;
}
