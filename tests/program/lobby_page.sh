#!/usr/bin/env bash
# The host page with its lobby, and a host that quits: one copy hosts a lobby
# on a display of its own (so its page can be looked at), two join it by
# address; the host page lists the three players and PLAY counts them (the
# names in their players' colours are looked for on the screen); then the
# host quits and both clients are back on the title with the reason on it.
# Screenshots stay in $ORVANE_LOBBY_SHOTS when that names a folder.
# $1: the built game. Runs under Xvfb.
set -uo pipefail
game=$1
command -v Xvfb >/dev/null && command -v import >/dev/null || { echo "FAIL: Xvfb or ImageMagick missing"; exit 1; }
source "$(dirname "$0")/../support/own_loopback.sh"
own_loopback 300 "$0" "$@"

dir=$(mktemp -d)
shots=${ORVANE_LOBBY_SHOTS:-$dir/shots}
mkdir -p "$shots"
pids=()
trap 'for p in "${pids[@]}"; do kill $p 2>/dev/null; done; rm -rf "$dir"' EXIT
fail() {
  echo "FAIL: $*"
  for side in host a b; do echo "--- $side:"; tail -30 "$dir/$side.out"; done
  exit 1
}
source "$(dirname "$0")/../support/program_folder.sh"
for side in host a b; do
  program_folder "$dir/$side"
  touch "$dir/$side.out"
done

# The host's own screen, 1280x720.
Xvfb -displayfd 3 -screen 0 1280x720x24 3>"$dir/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
hostDisplay=:$(cat "$dir/display")
[ "$hostDisplay" != ":" ] || fail "no display for the host"

DISPLAY=$hostDisplay "$dir/host/orvane" --windowed --no-vsync --no-mouse --host --lobby 600 --name hosta --seed 11 \
  --rendezvous "" </dev/null >"$dir/host.out" 2>&1 &
host_pid=$!
pids+=($host_pid)
for _ in $(seq 1 600); do
  grep -q '^Hosting on UDP port 27031' "$dir/host.out" && break
  kill -0 $host_pid 2>/dev/null || fail "the host ended early"
  sleep 0.1
done
for side in a b; do
  "$dir/$side/orvane" --windowed --no-vsync --no-mouse --join 127.0.0.1 --name "client$side" --rendezvous "" \
    </dev/null >"$dir/$side.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 1200); do
    grep -q "^CLIENT${side^^} joined the lobby as player" "$dir/host.out" && break
    sleep 0.1
  done
  grep -q "^CLIENT${side^^} joined the lobby as player" "$dir/host.out" || fail "client $side did not reach the lobby"
done
sleep 3  # the page is rebuilt every frame: a few frames on a software renderer
import -display "$hostDisplay" -window root "$shots/host_page.png" || fail "no screenshot of the host page"

# The three rows of the lobby group are drawn in their players' colours
# (brightened): the host's own red, the automatic blue of slot 1 and green
# of slot 2. The group stands under YOUR CODE in the middle of the screen;
# pixels of each hue are counted there.
hues=$(convert "$shots/host_page.png" -crop 420x170+440+270 -format %c histogram:info:- | awk '
  { gsub(/[(),:]/, " "); c = $1; r = $2; g = $3; b = $4
    if (r > g + 30 && r > b + 30 && r > 180) R += c
    if (b > r + 30 && b > g && b > 180) B += c
    if (g > r + 30 && g > b + 30 && g > 180) G += c }
  END { print R + 0, B + 0, G + 0 }')
read -r red blue green <<<"$hues"
[ "$red" -ge 100 ] && [ "$blue" -ge 100 ] && [ "$green" -ge 100 ] ||
  fail "the lobby's three players are not on the host page in their colours (red $red, blue $blue, green $green)"

# The host quits: both clients are back on the title and say why.
kill -TERM $host_pid
wait $host_pid
for side in a b; do
  for _ in $(seq 1 600); do
    grep -q '^menu status: DISCONNECTED: HOST CLOSED THE GAME$' "$dir/$side.out" && break
    sleep 0.1
  done
  grep -q '^menu status: DISCONNECTED: HOST CLOSED THE GAME$' "$dir/$side.out" || fail "client $side does not say why"
  # A host closing its game is an ordinary end in the client's log, not an error.
  log=$(ls "$dir/$side"/Orvane_*.log 2>/dev/null | head -n 1)
  [ -n "$log" ] || fail "client $side wrote no log"
  grep -q '\] DISCONNECTED: host closed the game$' "$log" || fail "client $side's log: $(grep -i 'disconnected' "$log")"
  grep -q ' ERROR DISCONNECTED' "$log" && fail "client $side logs the host's close as an error: $(grep ' ERROR ' "$log")"
done
sleep 8  # past the binding's own few seconds: the title keeps the reason
import -window root "$shots/clients_after_quit.png" || fail "no screenshot of the clients"
for side in a b; do
  grep -q '^menu status: ' <(grep -v 'DISCONNECTED: HOST CLOSED THE GAME' "$dir/$side.out") &&
    fail "client $side's status changed: $(grep '^menu status: ' "$dir/$side.out")"
done
echo "lobby page and host quit passed"
