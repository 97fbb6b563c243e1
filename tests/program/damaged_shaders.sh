#!/usr/bin/env bash
# The built game with each of its shaders cut short (to half and to a
# quarter, at a whole word, where a cut may fall at an instruction's end):
# every start stops with exit 1 and a fatal error that names the file,
# never inside the graphics driver.
# $1: the built game. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$1
source "$(dirname "$0")/../support/program_folder.sh"
program_test assets data
shaders=$(dirname "$game")/shaders
mkdir "$dir/shaders"

names=$(cd "$shaders" && ls -- *.spv)
[ -n "$names" ] || fail "no shaders in $shaders"
for name in $names; do
  size=$(stat -c %s "$shaders/$name")
  for part in 2 4; do
    cp "$shaders"/*.spv "$dir/shaders/"
    cut=$((size / part / 4 * 4))
    head -c "$cut" "$shaders/$name" >"$dir/shaders/$name"
    timeout 120 "$dir/orvane" --windowed --no-vsync --frames 5 </dev/null >"$dir/run.out" 2>&1
    rc=$?
    [ $rc -eq 1 ] || fail "$name cut to $cut bytes: exit $rc, not 1: $(tail -n 3 "$dir/run.out")"
    grep -q "^Fatal error: damaged shader $dir/shaders/$name: " "$dir/run.out" ||
      fail "$name cut to $cut bytes: the file is not named: $(tail -n 3 "$dir/run.out")"
  done
done

# The whole shaders again: the same folder starts and ends cleanly.
cp "$shaders"/*.spv "$dir/shaders/"
timeout 300 "$dir/orvane" --windowed --no-vsync --frames 5 </dev/null >"$dir/good.out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "whole shaders: exit $rc: $(tail -n 5 "$dir/good.out")"
grep -q "closed cleanly after 5 frames" "$dir/good.out" || fail "whole shaders: not closed cleanly: $(tail -n 5 "$dir/good.out")"
echo "damaged shaders: ok"
