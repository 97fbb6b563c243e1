#!/usr/bin/env bash
# A town visit played as a player plays it, with real key and mouse events
# (xdotool), and a second copy joined over loopback that sees what the host
# builds. In a new world the host walks to the project board, opens it,
# clicks the Forge's row, marks the Forge out with B, turns it with R,
# places it with a click and gives its pack of coal at the site. In the
# developer town (its Forge built, its stock full) the host finishes the
# Corral from the board, opens the Forge's door, walks in and forges at its
# anvil. The program always reads the shipped prices, which one pack of
# coal cannot pay for a whole Forge.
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
for side in host client; do
  program_folder "$dir/$side"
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
# A host and a joined client; the client's window goes off the screen so
# the host's gets the pointer and the keyboard. $1: the round's name, then
# the host's options.
round() {
  local name=$1
  shift
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  pids=()
  sleep 2
  rm -f "$dir"/host.out "$dir"/client.out
  start host --host --name hosta --hour 12 --save "$dir/host/$name.sav" "$@"
  host_window=$window
  wait_for "$dir/host.out" '^Hosting on UDP port 27031' 90
  wait_for "$dir/host.out" '^first mesh: ' 150
  start client --join 127.0.0.1 --name clientb
  xdotool windowmove "$window" 1400 0
  wait_for "$dir/client.out" '^Connected to 127\.0\.0\.1:27031' 90
  wait_for "$dir/host.out" 'CLIENTB joined as player 1' 60
  wait_for "$dir/client.out" '^first mesh: ' 150
  focus "$host_window"
}

step "a new world: the host starts by the shaft, facing the board"
round new --seed 3 --full-pack --pos -3,0.05,-3.5 --look 0,0

step "walking to the project board and opening it"
hold w 8                           # into the board's stand
press e
wait_for "$dir/host.out" '^board: the project board' 20
shot board
# The Forge's row, the second: the panel at 0.75 scale is 750 x 615 at
# (265, 53), its rows from y 222, 43.5 apart.
click 640 281
sleep 1

step "marking out the Forge: B off and on, turned with R, placed with a click"
turn -714 136                      # face -x, the view down on plot (-2, -2)
press b b                          # marking ends and starts again with the Forge
press r                            # one quarter turn: the door faces +z
xdotool keydown shift; press r; xdotool keyup shift   # and back: the door faces the board
shot marking
click
wait_for "$dir/host.out" '^town: .*marked out a Forge' 30
wait_for "$dir/client.out" '^town: .*marked out a Forge' 30

step "giving the pack's coal at the site, from beyond the board's reach"
for _ in 1 2 3 4 5 6; do
  read -r x z <<<"$(where)"
  awk -v x="$x" 'BEGIN { exit !(x > 0.3) }' && break
  hold s 1
done
awk -v x="$x" 'BEGIN { exit !(x > 0.3 && x < 3.5) }' || fail "backed off the board to x $x"
turn 0 -60                         # the view on the site's middle again
press e
wait_for "$dir/host.out" '^town: HOSTA gave [0-9]+ coal to the Forge' 30
wait_for "$dir/client.out" '^town: HOSTA gave [0-9]+ coal to the Forge' 30
shot given

step "the developer town: the Corral finished from the board"
round town --seed 3 --town --pos -3,0.05,-7 --look 0,0
press e
wait_for "$dir/host.out" '^board: the project board' 20
# Rows: give, Forge, Lamp-maker, Storehouse (built), Infirmary site, Corral
# site (the sixth), Carpenter's shed, Whim House, the lift, Close.
click 640 455                      # choose the Corral
click 640 236                      # give to it from the stock
wait_for "$dir/host.out" '^town: .*Corral is finished' 30
wait_for "$dir/client.out" '^town: .*Corral is finished' 30
shot corral
press Escape

step "the Forge's door and its anvil"
round forge --seed 3 --town --pos -12,0.05,-3 --look 1.5708,0
press e
wait_for "$dir/host.out" "^town: the Forge's door opened" 30
wait_for "$dir/client.out" "^town: the Forge's door opened" 30
hold w 8                           # through the doorway to the anvil
press e
wait_for "$dir/host.out" 'forged old iron pickaxes' 30
wait_for "$dir/client.out" 'forged old iron pickaxes' 30
shot anvil
echo "town visit played: the board, the Forge marked, turned, placed and given to, the Corral finished, the Forge's door and anvil"
