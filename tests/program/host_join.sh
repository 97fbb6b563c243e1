#!/usr/bin/env bash
# Two copies of the game on one machine: one hosts on UDP port 27031, the
# other joins it by address, receives the world and plays in it, leaves, and
# the host notices. $1: the built game. Runs under Xvfb.
set -uo pipefail
game=$1
fail() { echo "FAIL: $*"; echo "--- host:"; cat "$dir/host.out"; echo "--- client:"; cat "$dir/client.out"; exit 1; }

# The game always hosts on 27031, so a run gets a loopback of its own (or
# waits its turn) instead of joining another build folder's host.
source "$(dirname "$0")/../support/own_loopback.sh"
own_loopback 300 "$0" "$@"

dir=$(mktemp -d)
trap 'kill $host_pid 2>/dev/null; rm -rf "$dir"' EXIT
source "$(dirname "$0")/../support/program_folder.sh"
for side in host client; do
  program_folder "$dir/$side"
done
touch "$dir/host.out" "$dir/client.out"

timeout 300 "$dir/host/orvane" --windowed --no-vsync --host --name hosta --seed 7 --frames 2500 \
  </dev/null >"$dir/host.out" 2>&1 &
host_pid=$!
for _ in $(seq 1 600); do
  grep -q '^new world, seed 7' "$dir/host.out" && break
  kill -0 $host_pid 2>/dev/null || fail "the host ended early"
  sleep 0.1
done
grep -q '^Hosting on UDP port 27031' "$dir/host.out" || fail "the host is not hosting"

timeout 300 "$dir/client/orvane" --windowed --no-vsync --join 127.0.0.1 --name clientb --frames 400 \
  --shot "$dir/client.png" </dev/null >"$dir/client.out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "the client exited $rc"
# Once the host has seen the client leave it is stopped as a player closing
# its window would be (SIGTERM leaves the world with its save), instead of
# waiting out frames that a software renderer draws slowly.
for _ in $(seq 1 600); do
  grep -q '^Player 1 disconnected (left)' "$dir/host.out" && break
  kill -0 $host_pid 2>/dev/null || break
  sleep 0.1
done
kill -TERM $host_pid 2>/dev/null
wait $host_pid
rc=$?
[ $rc -eq 0 ] || fail "the host exited $rc"

grep -q '^Connected to 127.0.0.1:27031' "$dir/client.out" || fail "the client did not connect"
grep -q '^CLIENTB joined as player 1' "$dir/host.out" || fail "the host did not take the client's hello"
grep -q '^Player 1 disconnected (left)' "$dir/host.out" || fail "the host did not see the client leave"
grep -q '^saved .*world.sav' "$dir/host.out" || fail "the host did not save at the end"
[ ! -e "$dir/client/saves" ] || fail "a client saved a world it does not host"

# In a world the frame shows the crosshair (white at the centre); at the
# menus it shows the title page's dark panel.
PYTHONPATH="$(dirname "$0")/../support" python3 - "$dir/client.png" <<'PY' || fail "the client was not in the world when its frame was taken"
import sys
from png_pixels import read_png
width, height, pixel = read_png(sys.argv[1])
centre = pixel(width // 2, height // 2)
assert min(centre) >= 200, f'centre {centre}'
PY
echo "host and join passed"
