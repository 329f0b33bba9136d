#!/usr/bin/env bash
# The .exe runs on any i686 processor: no SSE register appears in its code. The code is the .text
# section up to the exception tables, which the linker puts at its end; the linker's map says where.
set -euo pipefail
exe=$1
map=$2
code_end=$(awk '/^ \*\(\.gcc_except_table\)/ { found = 1; next } found && $1 ~ /^0x/ { print $1; exit }' "$map")
[ -n "$code_end" ] || { echo "FAIL: the map does not say where the code ends"; exit 1; }
code=$(i686-w64-mingw32-objdump -d --stop-address="$code_end" "$exe")
[ "$(echo "$code" | wc -l)" -gt 1000 ] || { echo "FAIL: no code disassembled"; exit 1; }
uses=$(echo "$code" | grep -c '%xmm' || true)
if [ "$uses" -ne 0 ]; then
  echo "FAIL: $uses instructions use an xmm register"
  echo "$code" | grep '%xmm' | head
  exit 1
fi
echo "ok: no xmm register in $(basename "$exe") up to $code_end"
