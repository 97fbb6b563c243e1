#!/usr/bin/env bash
# A second host on the game's UDP port (27031) says, in the log, that it
# could not host; the first one is stopped with SIGTERM and closes cleanly.
# $1: the built game. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$1
fail() { echo "FAIL: $*"; exit 1; }

# A loopback of its own (or a turn on the machine's lock), so the port is
# busy with this run's host and no other run's.
source "$(dirname "$0")/../support/own_loopback.sh"
own_loopback 540 "$0" "$@"

source "$(dirname "$0")/../support/program_folder.sh"
dir=$(mktemp -d)
program_folder "$dir"
host_pid=
trap '[ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null; rm -rf "$dir"' EXIT

timeout --foreground 300 "$dir/orvane" --windowed --no-vsync --host --seed 5 --save "$dir/host.sav" \
  </dev/null >"$dir/host.out" 2>&1 &
host_pid=$!
wait_for '^Hosting on UDP port 27031' "$dir/host.out" "$host_pid" || fail "the first host is not hosting: $(cat "$dir/host.out")"
out=$(timeout 300 "$dir/orvane" --windowed --host --frames 5 </dev/null 2>&1); rc=$?
[ $rc -eq 0 ] || fail "the second host exited $rc: $out"
log=$(log_of "--host --frames 5")
grep -q '\] ERROR COULD NOT HOST: ' "$log" || fail "busy port not logged: $(cat "$log")"
kill -s TERM "$host_pid"
wait "$host_pid"; rc=$?
host_pid=
[ $rc -eq 0 ] || fail "the first host did not close cleanly on SIGTERM: $(tail -n 5 "$dir/host.out")"

echo "busy port checks passed"
