#!/usr/bin/env bash
# The built game run as a player or a script would start it: a short run,
# the log beside the program, the fatal-error path and the tool modes.
# $1: the built game, $2: the build its log header names. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$1
build_text=${2:-Release}
# A private program folder, so logs of parallel runs never prune each other.
source "$(dirname "$0")/../support/program_folder.sh"
program_test shaders assets
run() { timeout 120 "$dir/orvane" "$@" </dev/null; }

# A short windowed run ends cleanly and logs beside the program.
out=$(run --windowed --frames 10 2>&1); rc=$?
[ $rc -eq 0 ] || fail "--frames 10 exited $rc: $out"
[ "$(printf '%s\n' "$out" | tail -n 1)" = "closed cleanly after 10 frames" ] || fail "last line: $(printf '%s\n' "$out" | tail -n 1)"
log=$(ls "$dir"/Orvane_*.log 2>/dev/null | head -n 1)
[ -n "$log" ] || fail "no log file beside the program"
head -n 5 "$log" | grep -q '^\[ *[0-9]*\.[0-9]\{3\}\] Orvane started ' || fail "log header: $(head -n 5 "$log")"
for want in "Executable: " "OS: "; do
  head -n 6 "$log" | grep -q "\] $want" || fail "log header lacks '$want'"
done
head -n 6 "$log" | grep -qF "] Build: $build_text" || fail "log header lacks 'Build: $build_text'"
grep -q 'closed cleanly after 10 frames' "$log" || fail "log lacks the closing line"

# --frames 0 closes at the end of the first frame; --shot without a frame
# limit takes no screenshot.
out=$(run --windowed --frames 0 2>&1); rc=$?
[ $rc -eq 0 ] || fail "--frames 0 exited $rc"
[ "$(printf '%s\n' "$out" | tail -n 1)" = "closed cleanly after 1 frames" ] || fail "--frames 0: $(printf '%s\n' "$out" | tail -n 1)"
timeout 20 "$dir/orvane" --windowed --shot "$dir/never.png" </dev/null >/dev/null 2>&1 &
shot_pid=$!
sleep 3
kill $shot_pid 2>/dev/null
wait $shot_pid 2>/dev/null
[ ! -e "$dir/never.png" ] || fail "--shot without --frames wrote a screenshot"

# A second run in the same second keeps the first run's log.
run --windowed --frames 1 >/dev/null 2>&1 &
run --windowed --frames 1 >/dev/null 2>&1
wait
[ "$(ls "$dir"/Orvane_*.log | wc -l)" -ge 3 ] || fail "a log was overwritten: $(ls "$dir")"

# A numeric option without its value is a fatal error with exit code 1, and
# the error line reaches the log tagged " ERROR".
out=$(run --frames 2>&1); rc=$?
[ $rc -eq 1 ] || fail "--frames without value exited $rc"
grep -qx 'Fatal error: option --frames wants a whole number after it' <<<"$out" || fail "fatal text: $out"
grep -q '\] ERROR Fatal error: option --frames wants a whole number after it' "$dir"/Orvane_*.log || fail "fatal error not in a log"

# Tool modes: missing arguments give 2 and print nothing; an input sound that
# cannot be loaded gives 2 and writes nothing.
for args in "--update-test" "--update-test feed" "--decode-sound" "--decode-sound in.flac" "--export-minecart"; do
  # shellcheck disable=SC2086
  out=$(run $args 2>&1); rc=$?
  [ $rc -eq 2 ] || fail "'$args' exited $rc"
  [ -z "$out" ] || fail "'$args' printed: $out"
done
run --decode-sound "$dir/none.wav" "$dir/out.wav" >/dev/null 2>&1; rc=$?
[ $rc -eq 2 ] || fail "--decode-sound of a missing file exited $rc"
[ ! -e "$dir/out.wav" ] || fail "--decode-sound wrote an output for a missing input"

# A tool word that is not first starts the game.
out=$(run --windowed --frames 2 --decode-sound a b 2>&1); rc=$?
[ $rc -eq 0 ] || fail "game with a later tool word exited $rc"
grep -qx 'closed cleanly after 2 frames' <<<"$out" || fail "later tool word did not start the game"

echo "program shell checks passed"
