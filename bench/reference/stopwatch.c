/* The floor that the machine allows, for the benchmarks: a stopwatch with nothing but what timing
 * a key needs. Raw mode once, one read() per key, the monotonic clock read right after each read,
 * the interval rounded to the nearest millisecond; built with TRUNCATE, each reading truncated on
 * the clock's millisecond grid instead, as a plain millisecond counter does. No signal handling,
 * no sequences, no checks: it is no program to ship.
 *
 * stopwatch [SKIP]   SKIP bytes read one at a time and dropped before the first key, to show what
 *                    a reader of one byte a call costs
 */
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

static void say(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
}

int main(int argc, char** argv) {
  long long skip = argc > 1 ? atoll(argv[1]) : 0;
  struct termios saved;
  struct termios raw;
  char byte;
  tcgetattr(0, &saved);
  raw = saved;
  raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~(tcflag_t)(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &raw);

  say("Premi per la prima volta un pulsante...\r\n");
  for (; skip > 0; --skip) {
    (void)read(0, &byte, 1);
  }
  (void)read(0, &byte, 1);
  const long long start = now_ns();
  say("Premi per la seconda volta un pulsante...\r\n");
  (void)read(0, &byte, 1);
  const long long stop = now_ns();
#ifdef TRUNCATE
  const long long milliseconds = stop / 1000000 - start / 1000000;
#else
  const long long milliseconds = (stop - start + 500000) / 1000000;
#endif
  printf("\r\nIl tempo trascorso tra la pressione dei due pulsanti e' %g secondi.\r\n",
         (double)milliseconds / 1000);
  fflush(stdout);
  (void)read(0, &byte, 1);
  tcsetattr(0, TCSANOW, &saved);
  return 0;
}
