// Loaded into the program with LD_PRELOAD by the benchmark, never linked into it: notes the moment
// (CLOCK_MONOTONIC, the benchmark's own clock) at which each one-byte read of the terminal returns,
// each change of the terminal's mode is done, and the tick counter is read, and writes them to the
// file that KEYTRACE names when the program exits. So the time from a key's write to the tick
// reading can be taken apart.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct Event {
  char what; // r: a byte read, m: a mode set, t: the tick counter read
  long long nanoseconds;
};

Event events[256];
int event_count = 0;

long long now() {
  timespec time{};
  static auto real = reinterpret_cast<int (*)(clockid_t, timespec*)>(dlsym(RTLD_NEXT, "clock_gettime"));
  real(CLOCK_MONOTONIC, &time);
  return time.tv_sec * 1000000000LL + time.tv_nsec;
}

void note(char what) {
  if (event_count < 256) {
    events[event_count++] = {what, now()};
  }
}

struct Writer {
  ~Writer() {
    const char* path = std::getenv("KEYTRACE");
    if (path == nullptr) {
      return;
    }
    if (FILE* file = std::fopen(path, "w")) {
      for (int i = 0; i < event_count; ++i) {
        std::fprintf(file, "%c %lld\n", events[i].what, events[i].nanoseconds);
      }
      std::fclose(file);
    }
  }
} writer;

} // namespace

extern "C" ssize_t read(int descriptor, void* buffer, size_t count) {
  static auto real = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(dlsym(RTLD_NEXT, "read"));
  const ssize_t result = real(descriptor, buffer, count);
  if (descriptor > 2 && count == 1 && result == 1) {
    note('r');
  }
  return result;
}

extern "C" int tcsetattr(int descriptor, int when, const termios* mode) {
  static auto real = reinterpret_cast<int (*)(int, int, const termios*)>(dlsym(RTLD_NEXT, "tcsetattr"));
  const int result = real(descriptor, when, mode);
  note('m');
  return result;
}

extern "C" int clock_gettime(clockid_t clock, timespec* time) {
  static auto real = reinterpret_cast<int (*)(clockid_t, timespec*)>(dlsym(RTLD_NEXT, "clock_gettime"));
  const int result = real(clock, time);
  if (clock == CLOCK_BOOTTIME) {
    note('t');
  }
  return result;
}
