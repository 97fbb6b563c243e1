#!/usr/bin/env bash
# The built game under the faults a player or an operator can cause: stop
# signals in a world, a failed final save, a bad address, an unwritable
# screenshot and an argument that tries to forge a log line (a busy port is
# busy_port.sh).
# $1: the built game. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$1
source "$(dirname "$0")/../support/program_folder.sh"
program_test  # the copies it starts in the background go in $pids

# A stop signal in a world closes the game as its window's close button
# does: the world is saved, and the next run loads it. Each run loads the
# save of the one before.
save="$dir/saves/signals.sav"
for sig in INT TERM HUP; do
  # --foreground: timeout hands the signal to the game alone, once.
  timeout --foreground 300 "$dir/orvane" --windowed --no-vsync --solo --seed 5 --save "$save" --name "stop$sig" \
    </dev/null >"$dir/$sig.out" 2>&1 &
  pid=$!
  pids+=("$pid")
  if [ "$sig" = INT ]; then
    wait_for '^new world, seed 5' "$dir/$sig.out" "$pid" || fail "SIG$sig: no world: $(cat "$dir/$sig.out")"
  else
    wait_for "^loaded $save " "$dir/$sig.out" "$pid" || fail "SIG$sig: the save did not load: $(cat "$dir/$sig.out")"
  fi
  sleep 0.5  # a few frames in the world
  kill -s "$sig" "$pid"
  wait "$pid"
  rc=$?
  [ $rc -eq 0 ] || fail "SIG$sig: exited $rc: $(tail -n 5 "$dir/$sig.out")"
  grep -qx "SIG$sig received: closing" "$dir/$sig.out" || fail "SIG$sig: not said"
  grep -qx "saved $save" "$dir/$sig.out" || fail "SIG$sig: not saved: $(tail -n 5 "$dir/$sig.out")"
  [ -s "$save" ] || fail "SIG$sig: no save file"
  log=$(log_of "--name stop$sig")
  tail -n 1 "$log" | grep -q '\] closed cleanly after [0-9]* frames$' || fail "SIG$sig: log ends: $(tail -n 1 "$log")"
done
# The world loads in the background while frames go on, so the reload runs
# until its load line is out and is then closed as a player would close it.
timeout 300 "$dir/orvane" --windowed --solo --save "$save" --frames 100000 </dev/null >"$dir/reload.out" 2>&1 &
pid=$!
for _ in $(seq 1 1200); do
  grep -q "^loaded $save " "$dir/reload.out" && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
sleep 1  # a few frames in the world
kill -TERM $pid 2>/dev/null
wait $pid  # only its load line matters here
out=$(cat "$dir/reload.out")
grep -q "^loaded $save " <<<"$out" || fail "the last signal's save did not load: $out"

# A save folder that cannot take the file is said at the start, and the
# world is played unsaved: nothing fails at the end.
timeout 300 "$dir/orvane" --windowed --solo --seed 5 --save /proc/orvane-no-folder/w.sav --frames 100000 \
  </dev/null >"$dir/rofolder.out" 2>&1 &
pid=$!
pids+=("$pid")
wait_for '^new world, seed 5' "$dir/rofolder.out" "$pid" || fail "read-only folder: no world: $(cat "$dir/rofolder.out")"
kill -TERM $pid 2>/dev/null
wait $pid; rc=$?
out=$(cat "$dir/rofolder.out")
[ $rc -eq 0 ] || fail "a world in a read-only folder exited $rc: $out"
grep <<<"$out" -qx 'the save folder /proc is read-only: the new world will not be saved' ||
  fail "the read-only folder was not said at the start: $out"
grep <<<"$out" -q '^save failed: ' && fail "a save was tried: $out"

# A save folder on a read-only mount has every write bit set: the start
# makes a file there to find it, and says so at once, as for /proc above.
ro="$dir/romount"
mkdir "$ro"
if [ "$(id -u)" = 0 ]; then ns=(-m); else ns=(-r -m); fi
if unshare "${ns[@]}" sh -c 'mount --bind -o ro "$1" "$1"' sh "$ro" 2>/dev/null; then
  # The game is the process the signal reaches: the shell execs it.
  timeout 300 unshare "${ns[@]}" sh -c 'mount --bind -o ro "$1" "$1" && shift && exec "$@"' sh "$ro" \
    "$dir/orvane" --windowed --solo --seed 5 --save "$ro/w.sav" --frames 100000 </dev/null >"$dir/romount.out" 2>&1 &
  pid=$!
  pids+=("$pid")
  wait_for '^new world, seed 5' "$dir/romount.out" "$pid" || fail "read-only mount: no world: $(cat "$dir/romount.out")"
  kill -TERM $pid 2>/dev/null
  wait $pid; rc=$?
  out=$(cat "$dir/romount.out")
  [ $rc -eq 0 ] || fail "a world on a read-only mount exited $rc: $out"
  grep <<<"$out" -qxF "the save folder $ro is read-only: the new world will not be saved" ||
    fail "the read-only mount was not said at the start: $out"
  grep <<<"$out" -q '^save failed: ' && fail "a save was tried on the read-only mount: $out"
  [ -z "$(ls -A "$ro")" ] || fail "the folder tried holds: $(ls -A "$ro")"
else
  echo "no mount namespace here: the read-only mount is not tried"
fi

# A final save that fails is a failed run: exit 1 after "save failed: " and
# the system's reason. The folder is there at the start and gone (a file in
# its place) by the end.
mkdir "$dir/gone"
timeout 300 "$dir/orvane" --windowed --solo --seed 5 --save "$dir/gone/w.sav" --frames 100000 \
  </dev/null >"$dir/failsave.out" 2>&1 &
pid=$!
pids+=("$pid")
wait_for '^new world, seed 5' "$dir/failsave.out" "$pid" || fail "failed save: no world: $(cat "$dir/failsave.out")"
rm -rf "$dir/gone"
echo "not a folder" >"$dir/gone"
kill -TERM $pid 2>/dev/null
wait $pid; rc=$?
out=$(cat "$dir/failsave.out")
[ $rc -eq 1 ] || fail "a failed final save exited $rc: $out"
grep <<<"$out" -qx "save failed: cannot write $dir/gone/w.sav.tmp: Not a directory" ||
  fail "no 'save failed' line with its reason: $out"
printf '%s\n' "$out" | tail -n 1 | grep -q '^closed cleanly after [0-9]* frames$' || fail "not closed cleanly: $out"
rm -f "$dir/gone"

# A bad address, an unwritable screenshot and a name with a newline: each
# failure has its line in the log, and the name cannot forge one.
out=$(timeout 300 "$dir/orvane" --windowed --frames 20 --join 'no address:here' --shot /nonexistent/x.png \
  --name $'evil\nCRASH: forged' </dev/null 2>&1); rc=$?
[ $rc -eq 0 ] || fail "bad join and shot exited $rc: $out"
log=$(log_of "--join no address:here")
grep -q "\] ERROR COULD NOT JOIN: bad address 'no address:here'$" "$log" || fail "bad address not logged: $(cat "$log")"
grep -q '\] ERROR Screenshot failed: could not write /nonexistent/x.png$' "$log" || fail "failed shot not logged"
grep -qF 'Arguments: --windowed --frames 20 --join no address:here --shot /nonexistent/x.png --name evil\nCRASH: forged' \
  "$log" || fail "arguments not escaped: $(grep Arguments "$log")"
grep -q '^CRASH: forged' "$log" && fail "an argument forged a log line"

echo "program fault checks passed"
