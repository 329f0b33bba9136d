#!/usr/bin/env bash
# Makes the Debian package of a build, unpacks it into a temporary root and runs the installed
# program once with no terminal: the whole output, status 0. Exit 77 (skipped) without dpkg, where
# skips are allowed.
set -euo pipefail
. "$(dirname "$0")/../../tools/skips.sh"
build=$1
if ! command -v dpkg-deb > /dev/null || ! command -v dpkg-shlibdeps > /dev/null; then
  skip "the Debian package test" "dpkg-deb or dpkg-shlibdeps is missing"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log" || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/package/*.deb)
dpkg-deb --info "$deb" | grep -E "Package|Version|Depends"
dpkg -x "$deb" "$work/root"
test -x "$work/root/usr/bin/cronometro" || { echo "FAIL: no usr/bin/cronometro"; exit 1; }
test -f "$work/root/usr/share/man/man1/cronometro.1" || { echo "FAIL: no manual page"; exit 1; }

status=0
setsid "$work/root/usr/bin/cronometro" < /dev/null > "$work/output" 2>&1 || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: status $status"; exit 1; }
head -c 41 "$work/output" | grep -q "^Premi per la prima volta un pulsante...$(printf '\r')$" || { echo "FAIL: first prompt"; od -c "$work/output" | head; exit 1; }
grep -q " secondi.$(printf '\r')$" "$work/output" || { echo "FAIL: no report"; exit 1; }
echo "ok: $(basename "$deb") installs cronometro and its manual page, and runs"
