// A test whose tools are missing skips and says why, unless run-tests has said that nothing may be
// skipped here (CRONOMETRO_NO_SKIPS), and then it fails. tools/skips.sh is the same for scripts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline bool skips_allowed() {
  const char* no_skips = std::getenv("CRONOMETRO_NO_SKIPS");
  return no_skips == nullptr || *no_skips == '\0';
}

#define SKIP_OR_FAIL(reason)                                                                                 \
  do {                                                                                                       \
    if (!skips_allowed()) {                                                                                  \
      FAIL() << (reason) << "; nothing may be skipped here";                                                 \
    }                                                                                                        \
    GTEST_SKIP() << (reason);                                                                                \
  } while (false)
