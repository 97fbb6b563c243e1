#!/usr/bin/env bash
# Joining by code when the host never hears of the joiner: our join-code
# server runs with --no-announce (as if every announce were lost), so no
# punch is answered and the joiner falls back to the relay, which the host
# takes on the server's word alone.
# $1: the built game (the server is built beside it). Runs under Xvfb.
set -uo pipefail
game=$1
server=$(dirname "$game")/orvane_join_server
fail() {
  echo "FAIL: $*"
  for f in server host client; do echo "--- $f:"; cat "$dir/$f.out"; done
  exit 1
}

source "$(dirname "$0")/../support/own_loopback.sh"
own_loopback 540 "$0" "$@"

dir=$(mktemp -d)
trap 'kill $host_pid $server_pid 2>/dev/null; rm -rf "$dir"' EXIT
source "$(dirname "$0")/../support/program_folder.sh"
for side in host client; do program_folder "$dir/$side"; done
touch "$dir/server.out" "$dir/host.out" "$dir/client.out"

"$server" --bind 127.0.0.1 --port 0 --no-announce >"$dir/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  grep -q '^join-code server on UDP port' "$dir/server.out" && break
  sleep 0.05
done
port=$(sed -n 's/^join-code server on UDP port \([0-9]*\)$/\1/p' "$dir/server.out")
[ -n "$port" ] || fail "the join-code server did not start"
rendezvous=127.0.0.1:$port

timeout 400 "$dir/host/orvane" --windowed --no-vsync --host --rendezvous "$rendezvous" --name hosta --seed 7 \
  --frames 100000 </dev/null >"$dir/host.out" 2>&1 &
host_pid=$!
code=
for _ in $(seq 1 1200); do
  code=$(sed -n 's/^join code: \([2-9A-HJ-NP-Z]\{3\}\)$/\1/p' "$dir/host.out")
  [ -n "$code" ] && grep -q '^new world, seed 7' "$dir/host.out" && break
  kill -0 $host_pid 2>/dev/null || fail "the host ended early"
  sleep 0.1
done
[ -n "$code" ] || fail "the host got no join code"

timeout 300 "$dir/client/orvane" --windowed --no-vsync --join "$code" --rendezvous "$rendezvous" \
  --name clientb --frames 100000 </dev/null >"$dir/client.out" 2>&1 &
client_pid=$!
for _ in $(seq 1 1800); do
  grep -q '^CLIENTB joined as player' "$dir/host.out" && break
  kill -0 $client_pid 2>/dev/null || break
  sleep 0.1
done
kill -TERM $client_pid 2>/dev/null
wait $client_pid
for _ in $(seq 1 600); do
  grep -q 'disconnected (left)' "$dir/host.out" && break
  kill -0 $host_pid 2>/dev/null || break
  sleep 0.1
done
kill -TERM $host_pid 2>/dev/null
wait $host_pid || fail "the host exited $?"

grep -q "A player is joining by code" "$dir/host.out" && fail "the host heard an announce"
grep -q "^No direct path to the host: asking for the relay" "$dir/client.out" || fail "the joiner did not fall back"
grep -q "^Connecting to $code through the relay" "$dir/client.out" || fail "the relay was not used"
grep -q "^Connected to $code" "$dir/client.out" || fail "the client did not connect"
grep -q '^CLIENTB joined as player' "$dir/host.out" || fail "the host did not take the client's hello"
grep -q '^  (through the relay)' "$dir/host.out" || fail "the host did not see a relayed player"
echo "join by code without announces passed"
