#!/usr/bin/env bash
# Three copies of the game on one machine: one hosts a lobby that gathers for
# fifteen seconds, two join it by address while it gathers (a copy takes a
# few seconds to start on a busy machine's software renderer). Every copy must
# reach the world with its own slot, in slot order, and the clients must
# hold the host's cave (the world hashes in the logs agree). $1: the built
# game. Runs under Xvfb.
set -uo pipefail
game=$1
dir=$(mktemp -d)
fail() {
  echo "FAIL: $*"
  for side in host a b; do echo "--- $side:"; cat "$dir/$side.out"; done
  exit 1
}

# The game always hosts on 27031, so a run gets a loopback of its own (or
# waits its turn) instead of joining another build folder's host.
source "$(dirname "$0")/../support/own_loopback.sh"
own_loopback 300 "$0" "$@"

pids=()
trap 'for p in "${pids[@]}"; do kill $p 2>/dev/null; done; rm -rf "$dir"' EXIT
source "$(dirname "$0")/../support/program_folder.sh"
for side in host a b; do
  program_folder "$dir/$side"
  touch "$dir/$side.out"
done

"$dir/host/orvane" --windowed --no-vsync --no-mouse --host --lobby 15 --name hosta --seed 11 \
  </dev/null >"$dir/host.out" 2>&1 &
host_pid=$!
pids+=($host_pid)
for _ in $(seq 1 300); do
  grep -q '^Hosting on UDP port 27031' "$dir/host.out" && break
  kill -0 $host_pid 2>/dev/null || fail "the host ended early"
  sleep 0.1
done
grep -q '^Hosting on UDP port 27031' "$dir/host.out" || fail "the host is not hosting"

for side in a b; do
  "$dir/$side/orvane" --windowed --no-vsync --no-mouse --join 127.0.0.1 --name "client$side" \
    </dev/null >"$dir/$side.out" 2>&1 &
  pids+=($!)
  # One after the other, so the slots follow the order of joining.
  for _ in $(seq 1 300); do
    grep -q "^CLIENT${side^^} joined the lobby as player" "$dir/host.out" && break
    sleep 0.1
  done
done

# Everyone in the world: the clients say where it came from.
for _ in $(seq 1 1200); do
  grep -q '^world arrived from' "$dir/a.out" && grep -q '^world arrived from' "$dir/b.out" && break
  sleep 0.1
done
grep -q '^CLIENTA joined the lobby as player 1$' "$dir/host.out" || fail "the first client is not player 1"
grep -q '^CLIENTB joined the lobby as player 2$' "$dir/host.out" || fail "the second client is not player 2"
grep -q '^CLIENTA joined as player 1$' "$dir/host.out" || fail "the first client did not enter the world"
grep -q '^CLIENTB joined as player 2$' "$dir/host.out" || fail "the second client did not enter the world"
hash=$(sed -n 's/^world hash \(0x[0-9a-f]*\)$/\1/p' "$dir/host.out")
[ -n "$hash" ] || fail "the host logged no world hash"
grep -q "^world arrived from HOSTA at 127.0.0.1:27031 as player 1, world hash $hash\$" "$dir/a.out" ||
  fail "the first client does not hold the host's world as player 1"
grep -q "^world arrived from HOSTA at 127.0.0.1:27031 as player 2, world hash $hash\$" "$dir/b.out" ||
  fail "the second client does not hold the host's world as player 2"

# The frames went on while the worlds were built: every copy is still
# running a second after the last world arrived.
sleep 1
for p in "${pids[@]}"; do kill -0 $p 2>/dev/null || fail "a copy ended before it was asked to"; done
echo "lobby and join passed"
