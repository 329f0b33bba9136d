#!/usr/bin/env bash
# The .exe carries one resource of its own: the icon group MAINICON with a single 32 x 32 image of
# 16 colours. Exit 77 (skipped) where icoutils is missing and skips are allowed.
set -euo pipefail
. "$(dirname "$0")/../../tools/skips.sh"
exe=$1

require "the check of the .exe's resources" wrestool

fail() { echo "FAIL: $*"; exit 1; }

listing=$(wrestool -l "$exe")
echo "$listing"
[ "$(echo "$listing" | wc -l)" -eq 2 ] || fail "expected the icon group and its one image, nothing else"
echo "$listing" | grep -q -- "--type=14 --name='MAINICON'" || fail "no icon group named MAINICON"
echo "$listing" | grep -q -- "--type=3 " || fail "no icon image"

# The group, as an .ico header: reserved 0, type 1, count 1; then width 32, height 32, 16 colours,
# 1 plane, 4 bits a pixel.
group=$(wrestool -x --type=14 --name=MAINICON "$exe" | od -An -tu1 -w64 | tr -s ' ')
read -r -a bytes <<< "$group"
[ "${bytes[0]} ${bytes[1]} ${bytes[2]} ${bytes[3]}" = "0 0 1 0" ] || fail "not an icon group: $group"
[ "${bytes[4]} ${bytes[5]}" = "1 0" ] || fail "the group holds ${bytes[4]} images, not one"
[ "${bytes[6]} ${bytes[7]} ${bytes[8]}" = "32 32 16" ] || fail "the image is not 32 x 32 of 16 colours: $group"
[ "${bytes[12]} ${bytes[13]}" = "4 0" ] || fail "the image does not have 4 bits a pixel: $group"
echo "ok: MAINICON, one 32 x 32 image of 16 colours"
