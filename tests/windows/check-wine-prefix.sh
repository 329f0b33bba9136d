#!/usr/bin/env bash
# Wine, as the tests start it (tools/run-wine), keeps to a prefix of the checkout's own: a copy of
# run-wine in a checkout of its own makes its prefix there at the first start, two first starts at
# once both run, and nothing appears in the user's home, whatever WINEPREFIX the user has.
set -euo pipefail
. "$(dirname "$0")/../../tools/skips.sh"
require "the check of the tests' Wine prefix" wine
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/checkout/tools" "$work/home"
cp "$(dirname "$0")/../../tools/run-wine" "$work/checkout/tools/"
for start in 1 2; do
  HOME=$work/home WINEPREFIX=$work/home/.wine-of-the-user \
    "$work/checkout/tools/run-wine" cmd /c echo "start $start" > "$work/start-$start.txt" 2>&1 &
done
wait %1 || fail "the first start failed: $(cat "$work/start-1.txt")"
wait %2 || fail "the second start failed: $(cat "$work/start-2.txt")"
for start in 1 2; do
  grep -q "start $start" "$work/start-$start.txt" || fail "start $start ran nothing: $(cat "$work/start-$start.txt")"
done
[ -d "$work/checkout/build/wine/drive_c" ] || fail "no prefix in the checkout's build folder"
leftovers=$(find "$work/home" -mindepth 1)
[ -z "$leftovers" ] || fail "Wine wrote into the user's home: $leftovers"
echo "ok: the prefix is the checkout's, and the home stays empty"
