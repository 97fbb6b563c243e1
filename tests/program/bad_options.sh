#!/usr/bin/env bash
# The built game given bad option values: each start ends with exit 1 and a
# fatal error that names the option and what it wants; a good value of the
# same options starts as usual.
# $1: the built game. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$1
source "$(dirname "$0")/../support/program_folder.sh"
program_test

# arguments | the fatal error's text
cases=(
  "--lamp x|option --lamp wants a whole number, not \"x\""
  "--seed abc|option --seed wants a whole number from 0 to 18446744073709551615, not \"abc\""
  "--frames|option --frames wants a whole number after it"
  "--hour noon|option --hour wants a number, not \"noon\""
  "--pickaxe 99999999999|option --pickaxe wants a whole number: \"99999999999\" is out of range"
  "--solo --walk|option --walk wants a number after it"
  "--solo --look nan,0|option --look wants two finite numbers joined by a comma, not \"nan,0\""
  "--pos 1,inf,2|option --pos wants three finite numbers joined by commas, not \"1,inf,2\""
  "--hour -inf|option --hour wants a finite number, not \"-inf\""
)
for c in "${cases[@]}"; do
  args=${c%%|*}
  want=${c#*|}
  # shellcheck disable=SC2086  # the arguments are split on purpose
  timeout 120 "$dir/orvane" --windowed $args </dev/null >"$dir/run.out" 2>&1
  rc=$?
  [ $rc -eq 1 ] || fail "$args: exit $rc, not 1: $(cat "$dir/run.out")"
  grep -qxF "Fatal error: $want" "$dir/run.out" || fail "$args: no named fatal error: $(cat "$dir/run.out")"
  if grep -q "stoi\|stof\|stoull" "$dir/run.out"; then fail "$args: the library's text shows: $(cat "$dir/run.out")"; fi
done

# The same options with readable values start and end cleanly.
timeout 300 "$dir/orvane" --windowed --no-vsync --lamp 1 --hour 12 --frames 5 </dev/null >"$dir/good.out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "good values: exit $rc: $(tail -n 5 "$dir/good.out")"
grep -q "closed cleanly after 5 frames" "$dir/good.out" || fail "good values: not closed cleanly: $(tail -n 5 "$dir/good.out")"
echo "bad options: ok"
