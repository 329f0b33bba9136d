#!/usr/bin/env bash
# Makes the zip of the Windows build and checks what it holds: the program and its text.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" || { cat "$work/cpack.log"; exit 1; }
zip=$(ls "$work"/*.zip)
contents=$(cd "$work" && cmake -E tar tf "$zip")
echo "$contents"
echo "$contents" | grep -q "/cronometro.exe$" || { echo "FAIL: no cronometro.exe"; exit 1; }
echo "$contents" | grep -q "/LEGGIMI.txt$" || { echo "FAIL: no LEGGIMI.txt"; exit 1; }
[ "$(echo "$contents" | grep -vc '/$')" -eq 2 ] || { echo "FAIL: something else in the zip"; exit 1; }
echo "ok: $(basename "$zip")"
