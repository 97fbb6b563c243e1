#!/usr/bin/env bash
# Joining by code: our join-code server runs on a free port, one copy of the
# game hosts with it and gets a code, and two more join by that code at once,
# one directly and one through the relay (--force-relay); both reach the
# world and leave as a player closing the window would, the host sees both
# of them leave, and it withdraws its code when it ends.
# Every wait is for a log line, with a limit on the wall clock that only a
# broken run reaches: a busy machine's software renderer makes every step
# slow, so no wait counts frames or rounds.
# $1: the built game (the server is built beside it). Runs under Xvfb.
set -uo pipefail
game=$1
server=$(dirname "$game")/orvane_join_server
fail() {
  echo "FAIL: $*"
  for f in server host direct relayed; do echo "--- $f:"; cat "$dir/$f.out"; done
  exit 1
}
# Runs the command until it succeeds; false once $1 seconds have gone by.
wait_until() {
  local limit=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $limit ] || return 1
    sleep 0.1
  done
}
running() { kill -0 "$1" 2>/dev/null; }

# The game always hosts on 27031: a run gets a loopback of its own (or waits
# its turn).
source "$(dirname "$0")/../support/own_loopback.sh"
own_loopback 540 "$0" "$@"

dir=$(mktemp -d)
host_pid= server_pid= direct_pid= relayed_pid=
trap 'kill $direct_pid $relayed_pid $host_pid $server_pid 2>/dev/null; rm -rf "$dir"' EXIT
source "$(dirname "$0")/../support/program_folder.sh"
for side in host direct relayed; do
  program_folder "$dir/$side"
done
touch "$dir/server.out" "$dir/host.out" "$dir/direct.out" "$dir/relayed.out"

"$server" --bind 127.0.0.1 --port 0 >"$dir/server.out" 2>&1 &
server_pid=$!
wait_until 30 grep -q '^join-code server on UDP port' "$dir/server.out" || fail "the join-code server did not start"
port=$(sed -n 's/^join-code server on UDP port \([0-9]*\)$/\1/p' "$dir/server.out")
rendezvous=127.0.0.1:$port

timeout 300 "$dir/host/orvane" --windowed --no-vsync --host --rendezvous "$rendezvous" --name hosta --seed 7 \
  </dev/null >"$dir/host.out" 2>&1 &
host_pid=$!
host_ready() {
  running $host_pid || fail "the host ended early"
  grep -q '^join code: [2-9A-HJ-NP-Z]\{3\}$' "$dir/host.out" && grep -q '^new world, seed 7' "$dir/host.out"
}
wait_until 200 host_ready || fail "the host got no join code or no world"
code=$(sed -n 's/^join code: \([2-9A-HJ-NP-Z]\{3\}\)$/\1/p' "$dir/host.out")

timeout 300 "$dir/direct/orvane" --windowed --no-vsync --join "$code" --rendezvous "$rendezvous" \
  --name clientb </dev/null >"$dir/direct.out" 2>&1 &
direct_pid=$!
timeout 300 "$dir/relayed/orvane" --windowed --no-vsync --join "$code" --rendezvous "$rendezvous" \
  --force-relay --name clientc </dev/null >"$dir/relayed.out" 2>&1 &
relayed_pid=$!
# Both players in the world and drawing it, and the host has taken both
# hellos.
in_world() { grep -q '^world arrived from' "$1" && grep -q '^first mesh:' "$1"; }
both_in() {
  running $direct_pid || fail "the direct client ended early"
  running $relayed_pid || fail "the relayed client ended early"
  in_world "$dir/direct.out" && in_world "$dir/relayed.out" &&
    grep -q '^CLIENTB joined as player' "$dir/host.out" && grep -q '^CLIENTC joined as player' "$dir/host.out"
}
wait_until 200 both_in || fail "the players did not both reach the world"

# They leave as closing the window does (SIGTERM closes the game cleanly).
kill -TERM $direct_pid $relayed_pid
wait $direct_pid || fail "the direct client exited $?"
wait $relayed_pid || fail "the relayed client exited $?"
# The host reports each player who goes, with why; a link that only timed
# out shows within ENet's own half-minute.
two_gone() {
  running $host_pid || fail "the host ended before both players went"
  [ "$(grep -c '^Player [0-9]* disconnected (' "$dir/host.out")" -ge 2 ]
}
wait_until 60 two_gone || fail "the host did not see both players go"
kill -TERM $host_pid
wait $host_pid || fail "the host exited $?"

grep -q "^Joining with code $code (via $rendezvous)" "$dir/direct.out" || fail "the client did not join by code"
grep -q "^Connecting to $code directly" "$dir/direct.out" || fail "the punch did not get through"
grep -q "^Connected to $code" "$dir/direct.out" || fail "the direct client did not connect"
grep -q "^Connecting to $code through the relay" "$dir/relayed.out" || fail "the relay was not used"
grep -q "^Connected to $code" "$dir/relayed.out" || fail "the relayed client did not connect"
grep -q '^  (through the relay)' "$dir/host.out" || fail "the host did not see a relayed player"
[ "$(grep -c '^Player [0-9]* disconnected (left)$' "$dir/host.out")" -eq 2 ] ||
  fail "a player's leave reached the host as something else: $(grep '^Player [0-9]* disconnected (' "$dir/host.out" | tr '\n' ' ')"
grep -q "^code $code withdrawn" "$dir/server.out" || fail "the host did not withdraw its code"
grep -qi 'token' "$dir/host.out" "$dir/server.out" && fail "a token reached a log"
echo "join by code passed"
