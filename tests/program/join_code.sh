#!/usr/bin/env bash
# Joining by code: our join-code server runs on a free port, one copy of the
# game hosts with it and gets a code, and two more join by that code at once,
# one directly and one through the relay (--force-relay); both play in the
# world and leave, and the host withdraws its code when it ends.
# $1: the built game (the server is built beside it). Runs under Xvfb.
set -uo pipefail
game=$1
server=$(dirname "$game")/orvane_join_server
fail() {
  echo "FAIL: $*"
  for f in server host direct relayed; do echo "--- $f:"; cat "$dir/$f.out"; done
  exit 1
}

# The game always hosts on 27031: a run gets a loopback of its own (or waits
# its turn).
source "$(dirname "$0")/../support/own_loopback.sh"
own_loopback 540 "$0" "$@"

dir=$(mktemp -d)
trap 'kill $host_pid $server_pid 2>/dev/null; rm -rf "$dir"' EXIT
source "$(dirname "$0")/../support/program_folder.sh"
for side in host direct relayed; do
  program_folder "$dir/$side"
done
touch "$dir/server.out" "$dir/host.out" "$dir/direct.out" "$dir/relayed.out"

"$server" --bind 127.0.0.1 --port 0 >"$dir/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  grep -q '^join-code server on UDP port' "$dir/server.out" && break
  sleep 0.05
done
port=$(sed -n 's/^join-code server on UDP port \([0-9]*\)$/\1/p' "$dir/server.out")
[ -n "$port" ] || fail "the join-code server did not start"
rendezvous=127.0.0.1:$port

timeout 300 "$dir/host/orvane" --windowed --no-vsync --host --rendezvous "$rendezvous" --name hosta --seed 7 \
  --frames 2500 </dev/null >"$dir/host.out" 2>&1 &
host_pid=$!
code=
for _ in $(seq 1 600); do
  code=$(sed -n 's/^join code: \([2-9A-HJ-NP-Z]\{3\}\)$/\1/p' "$dir/host.out")
  [ -n "$code" ] && grep -q '^new world, seed 7' "$dir/host.out" && break
  kill -0 $host_pid 2>/dev/null || fail "the host ended early"
  sleep 0.1
done
[ -n "$code" ] || fail "the host got no join code"

timeout 300 "$dir/direct/orvane" --windowed --no-vsync --join "$code" --rendezvous "$rendezvous" \
  --name clientb --frames 400 </dev/null >"$dir/direct.out" 2>&1 &
direct_pid=$!
timeout 300 "$dir/relayed/orvane" --windowed --no-vsync --join "$code" --rendezvous "$rendezvous" \
  --force-relay --name clientc --frames 400 </dev/null >"$dir/relayed.out" 2>&1 &
relayed_pid=$!
wait $direct_pid || fail "the direct client exited $?"
wait $relayed_pid || fail "the relayed client exited $?"
# Once the host has seen both clients leave it is stopped as a player closing
# its window would be (SIGTERM leaves the world with its save).
for _ in $(seq 1 600); do
  [ "$(grep -c 'disconnected (left)' "$dir/host.out")" -ge 2 ] && break
  kill -0 $host_pid 2>/dev/null || break
  sleep 0.1
done
kill -TERM $host_pid 2>/dev/null
wait $host_pid || fail "the host exited $?"

grep -q "^Joining with code $code (via $rendezvous)" "$dir/direct.out" || fail "the client did not join by code"
grep -q "^Connecting to $code directly" "$dir/direct.out" || fail "the punch did not get through"
grep -q "^Connected to $code" "$dir/direct.out" || fail "the direct client did not connect"
grep -q "^Connecting to $code through the relay" "$dir/relayed.out" || fail "the relay was not used"
grep -q "^Connected to $code" "$dir/relayed.out" || fail "the relayed client did not connect"
grep -q '^CLIENTB joined as player' "$dir/host.out" || fail "the host did not take the direct client's hello"
grep -q '^CLIENTC joined as player' "$dir/host.out" || fail "the host did not take the relayed client's hello"
grep -q '^  (through the relay)' "$dir/host.out" || fail "the host did not see a relayed player"
grep -q "^code $code withdrawn" "$dir/server.out" || fail "the host did not withdraw its code"
grep -qi 'token' "$dir/host.out" "$dir/server.out" && fail "a token reached a log"
echo "join by code passed"
