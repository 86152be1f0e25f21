#!/usr/bin/env bash
# The layer check passes on the tree, and fails on a copy with an include of a layer above
# (gfx including the player) and with windows.h in a portable layer (swf), naming each.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

out=$(bash "$root/scripts/check-layers" "$root" 2>&1) || fail "the tree breaks the layer rule: $out"

copy=$(mktemp -d /tmp/quillane-layers.XXXXXX)
trap 'rm -rf "$copy"' EXIT
cp -r "$root/src" "$root/tools" "$copy/"
gfx=$(ls "$copy"/src/gfx/*.cpp | head -1)
swf=$(ls "$copy"/src/swf/*.cpp | head -1)
printf '#include "player/player.h"\n' >>"$gfx"
printf '#include <windows.h>\n' >>"$swf"
rc=0
out=$(bash "$root/scripts/check-layers" "$copy" 2>&1) || rc=$?
[ "$rc" -eq 1 ] || fail "a planted violation gave exit code $rc, not 1"
echo "$out" | grep -q "src/gfx/$(basename "$gfx"):[0-9]*: gfx includes #include \"player/player.h\"" ||
  fail "the include of the player from gfx was not named: $out"
echo "$out" | grep -q "src/swf/$(basename "$swf"):[0-9]*: the portable layer swf includes windows.h" ||
  fail "windows.h in swf was not named: $out"
[ "$failures" -eq 0 ] || exit 1
echo "the layer check passes on the tree and names both planted violations"
