#!/usr/bin/env bash
# Makes the zip of the Windows build and checks what it holds: the program, its text and its
# licences, the texts with CR LF line ends.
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
echo "$contents" | grep -q "/LICENSE.txt$" || { echo "FAIL: no LICENSE.txt"; exit 1; }
[ "$(echo "$contents" | grep -vc '/$')" -eq 3 ] || { echo "FAIL: something else in the zip"; exit 1; }
mkdir "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip")
for text in LEGGIMI.txt LICENSE.txt; do
  file=$(find "$work/unzipped" -name "$text")
  lines=$(tr -cd '\n' < "$file" | wc -c)
  crlf=$(grep -c $'\r$' "$file" || true)
  [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] || { echo "FAIL: $text: $crlf of $lines lines end in CR LF"; exit 1; }
  ! grep -q $'\r\r' "$file" || { echo "FAIL: $text: a CR doubled"; exit 1; }
done
licence=$(find "$work/unzipped" -name LICENSE.txt)
grep -q "MIT License" "$licence" || { echo "FAIL: LICENSE.txt has not the MIT licence"; exit 1; }
grep -q "Zope Public License" "$licence" || { echo "FAIL: LICENSE.txt has not the runtime's notices"; exit 1; }
echo "ok: $(basename "$zip")"
