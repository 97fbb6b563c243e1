#!/usr/bin/env bash
# --walk: a new solo world of seed 1 where the player walks forward by
# itself for 5 s. From the town start (slot 0) the walk meets the project
# board's stand; from a clear start in the yard it covers what the walking
# speed gives for 5 s. No body line about the rock in either, and the
# screenshot is written.
# $1: the built game. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$1
source "$(dirname "$0")/../support/program_folder.sh"
program_test

walk() {  # $1 the save's name, then extra options; prints the walked metres
  local name=$1
  shift
  out=$(timeout 280 "$dir/orvane" --windowed --solo --seed 1 --save "$dir/$name.sav" "$@" --walk 5 --frames 600 \
        --shot "$dir/$name.png" </dev/null 2>&1); rc=$?
  [ $rc -eq 0 ] || fail "exited $rc: $out"
  grep <<<"$out" -q 'found in the rock' && fail "a body found in the rock: $out"
  grep <<<"$out" -q 'taken back' && fail "a step taken back: $out"
  [ -s "$dir/$name.png" ] || fail "no screenshot"
  line=$(grep <<<"$out" '^--walk: walked ') || fail "no walk line: $out"
  printf '%s\n' "$line" | sed 's/^--walk: walked \([0-9.]*\) m.*/\1/'
}

clear=$(walk yard --pos 6,0.05,7.5) || fail "$clear"
# 4.2 m/s for 5 s, less the first moments of speeding up (about 0.3 m); the
# last frame can run past the 5 s by up to one clamped frame (0.1 s, 0.42 m).
awk -v d="$clear" 'BEGIN { exit !(d > 20.3 && d < 21.5) }' || fail "walked $clear m from a clear start"
start=$(walk town) || fail "$start"
# The stand's near face is at z = -8.7, the body's radius 0.35: 7.5 + 8.35 m.
awk -v d="$start" 'BEGIN { exit !(d > 15.7 && d < 16.0) }' || fail "walked $start m from the town start"
echo "walked $clear m clear, $start m to the board's stand"
