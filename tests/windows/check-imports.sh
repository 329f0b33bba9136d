#!/usr/bin/env bash
# The .exe imports only what Windows XP SP3 exports: every function in its import table is in the
# committed list (xp-imports.txt), which says where XP's availability comes from. A function outside
# it (GetTickCount64, say, which XP lacks and whose import its loader refuses) fails.
set -euo pipefail
exe=$1
allowed=$2
imports=$(i686-w64-mingw32-objdump -p "$exe" |
  awk '/DLL Name:/ { dll = $3 } /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ { print dll, $3 }' | sort -u)
[ -n "$imports" ] || { echo "FAIL: no imports read from $exe"; exit 1; }
unknown=$(comm -23 <(echo "$imports") <(grep -v '^#' "$allowed" | cut -d' ' -f1,2 | sort -u))
if [ -n "$unknown" ]; then
  echo "FAIL: imports that are not known to be Windows XP's:"
  echo "$unknown"
  exit 1
fi
echo "ok: $(echo "$imports" | wc -l) imports, all Windows XP's"
