#!/usr/bin/env bash
# The Debian package as the README makes it, from the release configuration: what it installs, that
# the installed program runs, that its manual pages lint clean and render from where they are
# installed, and that lintian finds nothing but the placeholder maintainer's address.
#
# check-deb.sh SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/../../tools/skips.sh"
source_dir=$1
require "the Debian package test" dpkg-deb dpkg-shlibdeps file mandoc man lintian
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$source_dir" && cmake --preset release -B "$work/build" > "$work/configure.log" && cmake --build "$work/build" > "$work/build.log") ||
  { cat "$work/configure.log" "$work/build.log"; exit 1; }
cpack --config "$work/build/CPackConfig.cmake" > "$work/cpack.log" || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/build/*.deb)
dpkg-deb --info "$deb" | grep -E "Package|Version|Depends"
dpkg -x "$deb" "$work/root"

program=$work/root/usr/bin/cronometro
test -x "$program" || fail "no usr/bin/cronometro"
# Dynamically linked, so that the C library's fixes reach it, and stripped.
file -L "$program" | grep -q "dynamically linked" || fail "not dynamically linked: $(file -L "$program")"
file -L "$program" | grep -q ", stripped" || fail "not stripped: $(file -L "$program")"
dpkg-deb --field "$deb" Depends | grep -q "libc6" || fail "Depends does not name the C library"
for doc in copyright changelog.gz; do
  test -f "$work/root/usr/share/doc/cronometro/$doc" || fail "no usr/share/doc/cronometro/$doc"
done

for page in usr/share/man/man1/cronometro.1.gz usr/share/man/it/man1/cronometro.1.gz; do
  test -f "$work/root/$page" || fail "no $page"
  mandoc -Tlint -W all "$work/root/$page" || fail "mandoc finds fault with $page"
  # man-db renders it as installed; the C locale, so that no generated locale is needed.
  rendered=$(LC_ALL=C MANPAGER=cat MANWIDTH=80 man -l "$work/root/$page" 2> "$work/man.log") || { cat "$work/man.log"; fail "man -l $page"; }
  echo "$rendered" | grep -q "cronometro" || fail "$page renders empty"
  echo "ok: $page"
done
for source in "$source_dir"/man/cronometro.1 "$source_dir"/man/it/cronometro.1; do
  ! awk 'length > 80 { print FILENAME ":" FNR ": " length " bytes"; found = 1 } END { exit !found }' "$source" ||
    fail "a line of $source is longer than 80 bytes"
done

status=0
setsid "$program" < /dev/null > "$work/output" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "status $status"
head -c 41 "$work/output" | grep -q "^Premi per la prima volta un pulsante...$(printf '\r')$" || { od -c "$work/output" | head; fail "first prompt"; }
grep -q " secondi.$(printf '\r')$" "$work/output" || fail "no report"

# Every tag but the placeholder maintainer's address, which whoever publishes the package sets.
lintian --pedantic --display-info "$deb" 2>&1 | grep -v "^running with root privileges" | tee "$work/lintian.log" || true
if grep -E "^[EW]: " "$work/lintian.log" | grep -vE "^E: cronometro: bogus-mail-host(-in-debian-changelog)? .*@localhost"; then
  fail "lintian"
fi
echo "ok: $(basename "$deb") installs cronometro, its manual pages and its documents, runs, and is lintian-clean"
