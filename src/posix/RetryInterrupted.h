// A system call, made again for as long as a signal interrupts it: the one retry that the POSIX
// layer and the test harness share.
#pragma once

#include <cerrno>

template <typename Call> auto retry_interrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) {
      return result;
    }
  }
}
