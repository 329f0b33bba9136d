# Sourced by run-tests and the test scripts. Where a suite's tools are missing it is skipped, and
# says so plainly; where nothing may be skipped (CRONOMETRO_NO_SKIPS, which run-tests sets), that is
# a failure instead. tests/e2e/Skips.h is the same for the C++ tests.

skips_allowed() { [ -z "${CRONOMETRO_NO_SKIPS:-}" ]; }

# skip WHAT WHY: returns 0 where skipping is allowed, ends the script with 1 where it is not.
skip() {
  echo "*** $2: $1 SKIPPED ***"
  if ! skips_allowed; then
    echo "nothing may be skipped here: $1 must run"
    exit 1
  fi
}

# require WHAT TOOL...: for a test script, which ends with 77 (skipped) where a tool is missing.
require() {
  local what=$1 tool
  shift
  for tool in "$@"; do
    if ! command -v "$tool" > /dev/null; then
      skip "$what" "$tool is missing"
      exit 77
    fi
  done
}
