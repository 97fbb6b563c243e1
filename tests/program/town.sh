#!/usr/bin/env bash
# A town visit played as a player plays it, with real key and mouse events
# (xdotool): a host walks to the project board, opens it, clicks the Forge's
# row, marks the Forge out with B, turns it with R, places it with a click,
# gives ore at the site until it is finished, opens its door, walks in and
# forges at its anvil. A second copy joined over loopback sees the site
# marked out, the building finished and its door opened.
# $1: the built game. Runs on an Xvfb server of its own. Screenshots stay in
# $ORVANE_TOWN_SHOTS when that names a folder.
set -uo pipefail
game=$(realpath "$1")
command -v xdotool >/dev/null || { echo "FAIL: xdotool is missing (tools/setup.sh installs it)"; exit 1; }
source "$(dirname "$0")/../support/own_loopback.sh"
own_loopback 300 "$0" "$@"
if [ -z "${ORVANE_OWN_DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "FAIL: xvfb-run is missing (tools/setup.sh installs it)"; exit 1; }
  ORVANE_OWN_DISPLAY=1 exec xvfb-run -a -s '-screen 0 1280x720x24' bash "$0" "$@"
fi

dir=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$dir"' EXIT
shots=${ORVANE_TOWN_SHOTS:-$dir/shots}
mkdir -p "$shots"
shot() { import -window root "$shots/$1.png" 2>/dev/null || true; }
fail() {
  echo "FAIL: $*"
  shot failure
  for f in "$dir"/*.out; do echo "--- $f:"; tail -40 "$f"; done
  exit 1
}
step() { echo "[${SECONDS}s] $*"; }
source "$(dirname "$0")/../support/program_folder.sh"
# Each copy has its own assets folder whose tuning makes the Forge and the
# first pickaxes cheap enough for one pack of coal.
for side in host client; do
  program_folder "$dir/$side" shaders data
  mkdir -p "$dir/$side/assets"
  for f in "$(dirname "$game")"/assets/*; do ln -s "$f" "$dir/$side/assets/$(basename "$f")"; done
  rm "$dir/$side/assets/tuning.txt"
  grep -vE '^cost\.(forge|pickaxe1)\.' "$(dirname "$game")/assets/tuning.txt" >"$dir/$side/assets/tuning.txt"
  printf 'cost.forge.coal = 4\ncost.pickaxe1.coal = 2\n' >>"$dir/$side/assets/tuning.txt"
done

wait_for() {  # log, pattern, seconds
  local log=$1 pattern=$2 seconds=${3:-60}
  for _ in $(seq 1 $((seconds * 10))); do
    grep -Eq "$pattern" "$log" && return 0
    sleep 0.1
  done
  fail "no line matching '$pattern' in $(basename "$log")"
}
window_of() {
  local pid=$1 id game_pid
  for _ in $(seq 1 300); do
    game_pid=$(pgrep -P "$pid" | head -1)
    id=$([ -n "$game_pid" ] && xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
focus() {
  for _ in $(seq 1 50); do
    xdotool windowfocus "$1" 2>/dev/null
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && break
    sleep 0.1
  done
  sleep 1.5
}
# A key pressed and let go before the X server's key repeat starts: the
# game takes a repeat of E on an open board as another E. Key presses are
# events, so a frame slower than the press still sees it.
press() {
  local key
  for key in "$@"; do
    xdotool keydown "$key"
    sleep 0.3
    xdotool keyup "$key"
    sleep 1.2
  done
}
hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; sleep 0.8; }
click() {  # window pixels, or none for where the pointer is
  [ $# -ge 2 ] && xdotool mousemove --window "$host_window" "$1" "$2" && sleep 0.8
  xdotool mousedown 1
  sleep 1.0
  xdotool mouseup 1
  sleep 1.0
}
# Turns the view: the game turns 0.0022 rad a pixel at the default setting.
turn() { xdotool mousemove_relative -- "$1" "$2"; sleep 1.5; }
# The host player's position from the chat line's /pos, as "x z".
where() {
  local before
  before=$(grep -c '^/pos: ' "$dir/host.out")
  press Return
  xdotool type --delay 250 '/pos'
  press Return
  for _ in $(seq 1 100); do
    [ "$(grep -c '^/pos: ' "$dir/host.out")" -gt "$before" ] && break
    sleep 0.1
  done
  grep '^/pos: ' "$dir/host.out" | tail -1 | sed 's/^\/pos: .*--pos \([-0-9.]*\),[-0-9.]*,\([-0-9.]*\) .*/\1 \2/'
}
start() {
  local side=$1 pid
  shift
  (cd "$dir/$side" && exec timeout 600 ./orvane --windowed --no-vsync --rendezvous '' "$@" </dev/null \
    >"$dir/$side.out" 2>&1) &
  pid=$!
  pids+=("$pid")
  window=$(window_of "$pid") || fail "no window for the $side game"
}

step "the host starts by the shaft, facing the board; the client joins"
start host --host --name hosta --seed 3 --hour 12 --full-pack --pos -3,0.05,-3.5 --look 0,0
host_window=$window
wait_for "$dir/host.out" '^Hosting on UDP port 27031' 90
wait_for "$dir/host.out" '^first mesh: ' 150
start client --join 127.0.0.1 --name clientb --pos 4,0.05,-8 --look 1.2,-0.2
wait_for "$dir/client.out" '^Connected to 127\.0\.0\.1:27031' 90
wait_for "$dir/host.out" 'CLIENTB joined as player 1' 60
wait_for "$dir/client.out" '^first mesh: ' 150
focus "$host_window"

step "walking to the project board and opening it"
hold w 8                           # into the board's stand
press e
wait_for "$dir/host.out" '^board: the project board' 20
shot board
# The Forge's row, the second: the panel at 0.75 scale is 750 x 615 at
# (265, 53), its rows from y 222, 43.5 apart.
click 640 281
wait_for "$dir/host.out" '^use: |^board: ' 5
sleep 1

step "marking out the Forge: B off and on, turned with R, placed with a click"
turn -714 136                      # face -x, the view down on plot (-2, -2)
press b b                          # marking ends and starts again with the Forge
press r                            # one quarter turn: the door faces +z
xdotool keydown shift; press r; xdotool keyup shift   # and back: the door faces +x, towards the board
shot marking
click
wait_for "$dir/host.out" '^town: .*marked out a Forge' 30
wait_for "$dir/client.out" '^town: .*marked out a Forge' 30

step "giving ore at the site from beyond the board's reach"
for _ in 1 2 3 4 5 6; do
  read -r x z <<<"$(where)"
  awk -v x="$x" 'BEGIN { exit !(x > 0.3) }' && break
  hold s 1
done
awk -v x="$x" 'BEGIN { exit !(x > 0.3 && x < 3.5) }' || fail "backed off the board to x $x"
turn 0 -60                         # the view on the site's middle again
press e
wait_for "$dir/host.out" '^town: .*Forge is finished' 30
wait_for "$dir/client.out" '^town: .*Forge is finished' 30
shot finished

step "opening the Forge's door and forging at its anvil"
hold w 12                          # along the front wall's line, to the wall
press e
wait_for "$dir/host.out" "^town: the Forge's door opened" 30
wait_for "$dir/client.out" "^town: the Forge's door opened" 30
turn 357 0                         # half right: along the wall into the doorway
for _ in 1 2 3 4 5 6; do
  hold w 1
  read -r x z <<<"$(where)"
  awk -v x="$x" 'BEGIN { exit !(x < -7.4) }' && break
done
awk -v x="$x" -v z="$z" 'BEGIN { exit !(x < -7.4 && z < -8.8 && z > -9.6) }' || fail "not through the doorway: $x $z"
turn -357 0                        # straight in, to the anvil
hold w 6
press e
wait_for "$dir/host.out" 'forged old iron pickaxes' 30
shot anvil

step "leaving"
focus "$host_window"
press Escape
echo "town visit played: board, Forge marked, turned, placed, given, finished, door opened, pickaxes forged"
