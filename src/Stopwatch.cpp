#include "Stopwatch.h"

#include "Interval.h"
#include "LineOutput.h"
#include "NumberFormat.h"
#include "TickCounter.h"
#include "console/KeystrokeReader.h"

int run_stopwatch() {
  // The codes of the keys do not matter, only the moments of the keys that end the waits; a wait
  // that fails (-1) is over all the same, at the moment it gave up.
  write_text("Premi per la prima volta un pulsante...");
  end_line();
  read_keystroke();
  const std::uint32_t first_reading = last_key_tick();

  write_text("Premi per la seconda volta un pulsante...");
  end_line();
  read_keystroke();
  const std::uint32_t second_reading = last_key_tick();

  const double seconds = elapsed_seconds(elapsed_ms(first_reading, second_reading));
  end_line();
  write_text("Il tempo trascorso tra la pressione dei due pulsanti e' ");
  write_text(format_general(seconds));
  write_text(" secondi.");
  end_line();

  read_keystroke();
  return 0;
}
