#!/usr/bin/env bash
# The game's sound in a real run on SDL's dummy driver: the log names the
# driver, the beds, drone and footsteps load, the town ambience is heard
# (the loudest output sample is above 0), --mute silences it, and without
# any sound device the game runs silent and says why.
# $1: the built game. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$(realpath "$1")
source "$(dirname "$0")/../support/program_folder.sh"
program_test

run() { timeout 180 "$dir/orvane" --windowed --solo --frames 300 "$@" </dev/null 2>&1; }
loudest() { printf '%s\n' "$1" | sed -n 's/.*Audio: closed after .* s of output, loudest sample \([0-9.]*\)$/\1/p'; }

out=$(SDL_AUDIODRIVER=dummy run); rc=$?
[ $rc -eq 0 ] || fail "exited $rc: $out"
grep -q 'Audio: dummy output, ' <<<"$out" || fail "no driver line: $out"
grep -q 'cave-in sounds: 1 creak, 1 grit, 1 crack, 1 crash take(s)' <<<"$out" || fail "no cave-in line"
grep <<<"$out" -q "can't read" && fail "a sound file is missing: $out"
level=$(loudest "$out")
[ -n "$level" ] || fail "no closing line: $out"
awk -v l="$level" 'BEGIN { exit !(l > 0.001) }' || fail "nothing was heard (loudest sample $level)"

out=$(SDL_AUDIODRIVER=dummy run --mute); rc=$?
[ $rc -eq 0 ] || fail "muted run exited $rc: $out"
[ "$(loudest "$out")" = "0.000" ] || fail "--mute still sounds: $(loudest "$out")"

out=$(SDL_AUDIODRIVER=no_such_driver run); rc=$?
[ $rc -eq 0 ] || fail "silent run exited $rc: $out"
grep -q 'Audio: no sound device (.*), running silent' <<<"$out" || fail "no reason for silence: $out"
grep -q 'closed cleanly after 300 frames' <<<"$out" || fail "silent run did not finish: $out"
echo "sound: ok (loudest sample $level)"
