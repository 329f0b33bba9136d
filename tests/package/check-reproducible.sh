#!/usr/bin/env bash
# Two builds of one commit, in two folders, a moment apart and in two time zones, give the same
# bytes: the Debian package, the Windows program and its zip. diffoscope shows where they differ,
# when they do.
#
# check-reproducible.sh SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/../../tools/skips.sh"
source_dir=$1
require "the reproducibility test" dpkg-deb i686-w64-mingw32-g++-posix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# build NAME PRESET: configures, builds and packages the preset's program in a folder of its own.
build() {
  local folder=$work/$1-$2
  (cd "$source_dir" && cmake --preset "$2" -B "$folder" -DCRONOMETRO_TESTS=OFF && cmake --build "$folder" &&
    cpack --config "$folder/CPackConfig.cmake") > "$folder.log" 2>&1 || { cat "$folder.log"; exit 1; }
}

for attempt in first:UTC second:Asia/Tokyo; do
  export TZ=${attempt#*:}
  build "${attempt%%:*}" release
  build "${attempt%%:*}" windows
  sleep 1
done
unset TZ

status=0
compare() {
  if cmp -s "$work/first-$1" "$work/second-$1"; then
    echo "ok: $1 is the same, $(sha256sum < "$work/first-$1" | cut -c1-16)"
  else
    echo "FAIL: $1 differs between two builds"
    if command -v diffoscope > /dev/null; then
      diffoscope "$work/first-$1" "$work/second-$1" | head -60 || true
    fi
    status=1
  fi
}
compare release/cronometro_1.0.0_amd64.deb
compare windows/cronometro.exe
compare windows/cronometro-1.0.0-win32.zip
exit "$status"
