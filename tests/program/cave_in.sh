#!/usr/bin/env bash
# --cave-in: a new solo world of seed 7 entered in the cave near a room. The
# spot search places the player 5 m off the room, the sequence runs its
# tremors, the collapse at 11 s and its screenshots in order, and the game
# closes cleanly. Two runs print the same world hash once the roof is down:
# the collapse sent the same cells.
# $1: the built game. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$1
source "$(dirname "$0")/../support/program_folder.sh"
program_test

run() {  # $1 a name, $2 the line to stop after; then closes the game
  local name=$1 until=$2 log="$dir/$1.log"
  # A software renderer on a busy machine can draw a frame a second.
  timeout 540 "$dir/orvane" --windowed --solo --no-vsync --seed 7 --pos -16.75,-13.98,17.25 --lamp 1 --cave-in \
    --frames 100000 --save "$dir/$name.sav" --shot "$dir/$name.png" </dev/null >"$log" 2>&1 &
  local pid=$!
  for _ in $(seq 1 5200); do
    grep -q "^$until" "$log" && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM $pid 2>/dev/null
  wait $pid; local rc=$?
  [ $rc -eq 0 ] || fail "$name exited $rc: $(tail -20 "$log")"
}

run one '--cave-in: 17.5 s'
run two '--cave-in: roof down'
want='--cave-in: at -19.25,-13.98,22.25, the cave-in at -19.25,-13.75,17.25
--cave-in: 2 s level 0.200000
--cave-in: 2.8 s
--cave-in: 5 s level 0.550000
--cave-in: 7.5 s level 0.900000
--cave-in: 8.6 s
--cave-in: 11 s level 1.000000
--cave-in: roof down, world hash
--cave-in: 11.4 s
--cave-in: 13.2 s
--cave-in: 14.6 s
--cave-in: 15.4 s
--cave-in: 17.5 s'
got=$(grep '^--cave-in: ' "$dir/one.log" | sed 's/\(world hash\) .*/\1/')
[ "$got" = "$want" ] || fail "the sequence was: $got"
for n in 1 2 3 4 5 6 7; do [ -s "$dir/one_$n.png" ] || fail "no screenshot one_$n.png"; done
a=$(grep '^--cave-in: roof down' "$dir/one.log")
b=$(grep '^--cave-in: roof down' "$dir/two.log")
[ -n "$a" ] && [ "$a" = "$b" ] || fail "the two collapses differ: '$a' and '$b'"
grep -q 'closed cleanly' "$dir/one.log" || fail "not closed cleanly: $(tail -5 "$dir/one.log")"
echo "the sequence ran twice alike: $a"
