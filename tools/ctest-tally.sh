# Sourced by run-tests and tools/portability: what a ctest run counted, read from its log: its
# closing tally ("100% tests passed, 0 tests failed out of 43") and the skipped tests it lists.
# Prints "PASSED FAILED SKIPPED", or nothing where the log holds no tally.
ctest_tally() {
  local tally failed total skipped
  tally=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
  [ -n "$tally" ] || return 0
  failed=$(echo "$tally" | sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/')
  total=$(echo "$tally" | sed -E 's/.*out of ([0-9]+).*/\1/')
  skipped=$(grep -c '(Skipped)$' "$1" || true)
  echo "$((total - failed - skipped)) $failed $skipped"
}
