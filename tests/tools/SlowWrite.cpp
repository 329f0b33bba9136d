// Loaded into the program with LD_PRELOAD, never linked into it: holds the SLOW_WRITE_AT-th flush of
// standard output back for SLOW_WRITE_MS milliseconds, so that a test can type keys while the
// program is between two waits, writing. The C++ stream writes through the C library's, and only
// its calls between libraries can be caught.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>

extern "C" int fflush(FILE* stream) {
  static auto* real = reinterpret_cast<int (*)(FILE*)>(dlsym(RTLD_NEXT, "fflush"));
  static int flushes = 0;
  if (stream == stdout) {
    const char* at = std::getenv("SLOW_WRITE_AT");
    const char* milliseconds = std::getenv("SLOW_WRITE_MS");
    if (++flushes == (at != nullptr ? std::atoi(at) : 0) && milliseconds != nullptr) {
      const long pause = std::atol(milliseconds);
      const timespec length{pause / 1000, pause % 1000 * 1000000};
      nanosleep(&length, nullptr);
    }
  }
  return real(stream);
}
