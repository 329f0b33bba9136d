// Loaded into the program with LD_PRELOAD, never linked into it: poll and ppoll answer for a
// terminal as macOS's poll does, at once and with POLLNVAL, since it does not support devices; so
// that the waits of a system whose poll refuses terminals can be tried here.
#include <csignal>
#include <ctime>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

namespace {

template <typename Function> Function* real(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// How many of the descriptors are terminals, each marked POLLNVAL; 0 when none is.
int refuse_terminals(pollfd* descriptors, nfds_t count) {
  int refused = 0;
  for (nfds_t i = 0; i < count; ++i) {
    if (descriptors[i].fd >= 0 && isatty(descriptors[i].fd) == 1) {
      descriptors[i].revents = POLLNVAL;
      ++refused;
    }
  }
  if (refused > 0) {
    for (nfds_t i = 0; i < count; ++i) {
      if (descriptors[i].revents != POLLNVAL) {
        descriptors[i].revents = 0;
      }
    }
  }
  return refused;
}

} // namespace

extern "C" int poll(pollfd* descriptors, nfds_t count, int timeout_ms) {
  static auto* call = real<int(pollfd*, nfds_t, int)>("poll");
  const int refused = refuse_terminals(descriptors, count);
  return refused > 0 ? refused : call(descriptors, count, timeout_ms);
}

extern "C" int ppoll(pollfd* descriptors, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  static auto* call = real<int(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
  const int refused = refuse_terminals(descriptors, count);
  return refused > 0 ? refused : call(descriptors, count, timeout, mask);
}
