// Loaded into the program with LD_PRELOAD, never linked into it: tcdrain lets a background job
// through, as NetBSD's kernel does for an orphaned one, where Linux stops it (SIGTTOU); and a raw
// mode set while the process is not in the foreground is told on standard error, so that a test can
// see the shell's terminal changed behind its back.
#include <cstring>
#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

namespace {

template <typename Function> Function* real(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int tcdrain(int) { return 0; }

extern "C" int tcsetattr(int descriptor, int when, const termios* mode) {
  static auto* call = real<int(int, int, const termios*)>("tcsetattr");
  const int result = call(descriptor, when, mode);
  const pid_t group = tcgetpgrp(descriptor);
  if (result == 0 && (mode->c_lflag & ICANON) == 0 && group >= 0 && group != getpgrp()) {
    constexpr const char* said = "raw mode set from the background\n";
    (void)write(STDERR_FILENO, said, std::strlen(said));
  }
  return result;
}
