#!/usr/bin/env bash
# A town visit played as a player plays it, with real key and mouse events
# (xdotool), and a second copy joined over loopback that sees what the host
# builds. One story on one Forge: the host walks to the project board, opens
# it, chooses the Forge, marks it out with B, turns it with R, places it with
# a click, gives its pack of coal at the site, finishes it from the board's
# give row (the stock pays its iron and wood), opens its door, walks in and
# forges at its anvil. On the way, standing on the Forge's plot beyond the
# board's reach, it marks out a Lamp-maker on the plot past it and cancels
# that with X while marking.
#
# The world is a new one the game made and saved itself, to which
# forge_visit_fixture (a test tool) adds what a crew gathers before its first
# building: a finished Storehouse and a stock of the Forge's iron and wood
# and the first pickaxes' price. The prices are the shipped ones: one pack of
# coal pays only the Forge's coal.
#
# Where the walk goes: the board's post stands across (-4..-2, -9.3..-8.7).
# The Forge goes on plot (-2, -2), x and z -12..-6, centre (-9, -9), its front
# toward the board (three quarter turns): its door at (-6.8, -9) in a doorway
# of z -9.5..-8.5, its anvil at (-10.3, -9). The host starts inside that plot
# on the line z = -9 facing +x, so every walk of the story runs along that
# line: to the board's post, back onto the plot, to the door and in.
# $1: the built game; the tools are in $ORVANE_TEST_TOOLS. Runs on an Xvfb
# server of its own. Screenshots stay in $ORVANE_TOWN_SHOTS when that names a
# folder.
set -uo pipefail
game=$(realpath "$1")
fixture=${ORVANE_TEST_TOOLS:-$(dirname "$game")/../tests}/forge_visit_fixture
source "$(dirname "$0")/../support/program_folder.sh"
source "$(dirname "$0")/../support/desktop_play.sh"
need_tools xdotool
[ -x "$fixture" ] || { echo "FAIL: no $fixture (built with the tests)"; exit 1; }
source "$(dirname "$0")/../support/own_loopback.sh"
own_loopback 300 "$0" "$@"
own_display "$0" "$@"
desktop_test "${ORVANE_TOWN_SHOTS:-}" host client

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
# The board and the marking look at the button once a frame, so it is held
# over more than one frame of a loaded machine.
click() {  # window pixels, or none for where the pointer is
  [ $# -ge 2 ] && xdotool mousemove --window "$host_window" "$1" "$2" && sleep 0.8
  xdotool mousedown 1
  sleep 1.5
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
  wait_line "$dir/host.out" '^/pos: ' 10 $((before + 1))
  grep '^/pos: ' "$dir/host.out" | tail -1 | sed 's/^\/pos: .*--pos \([-0-9.]*\),[-0-9.]*,\([-0-9.]*\) .*/\1 \2/'
}
# Whether the awk condition on x and z holds.
at() { awk -v x="$1" -v z="$2" "BEGIN { exit !($3) }"; }
# Holds a key for $2 seconds at a time until the host stands where the awk
# condition $3 on x and z says, at most ten times; x and z are left set. A
# frame's step is cut at a tenth of a second, so on a loaded machine a hold
# of a fixed time walks no fixed way.
walk() {
  local key=$1 seconds=$2 condition=$3
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    hold "$key" "$seconds"
    read -r x z <<<"$(where)"
    at "$x" "$z" "$condition" && return 0
  done
  return 1
}
# Both logs.
both() {
  wait_line "$dir/host.out" "$1" 30
  wait_line "$dir/client.out" "$1" 30
}

step "a new world, made and saved by the game, then given a Storehouse and a stock"
save=$dir/host/forge.sav
start host --solo --name hosta --seed 3 --save "$save"
wait_line "$dir/host.out" '^first mesh: ' 150
kill -TERM "${pids[0]}"
wait "${pids[0]}" || fail "the first run did not close cleanly and save"
pids=()
wait_line "$dir/host.out" "^saved $save" 1
"$fixture" "$save" || fail "the fixture could not stock the world"

step "the host in that world on the line z -9, facing the board; a client joined"
mv "$dir/host.out" "$dir/first.out"
start host --host --name hosta --hour 12 --save "$save" --full-pack --pos -8,0.05,-9 --look -1.5708,0
host_window=$window
wait_line "$dir/host.out" '^loaded .*forge\.sav' 90
wait_line "$dir/host.out" '^Hosting on UDP port 27031' 90
wait_line "$dir/host.out" '^first mesh: ' 150
# The client watches from the lift yard's corner, toward the Forge's plot.
start client --join 127.0.0.1 --name clientb --pos 2,0.05,-5 --look 1.2,0
client_window=$window
xdotool windowmove "$client_window" 1400 0
wait_line "$dir/client.out" '^Connected to 127\.0\.0\.1:27031' 90
wait_line "$dir/host.out" 'CLIENTB joined as player 1' 60
wait_line "$dir/client.out" '^first mesh: ' 150
focus "$host_window"

step "walking to the project board and opening it"
walk w 2 'x > -4.6' || fail "not at the board's post: $x $z"
at "$x" "$z" 'x < -4 && z > -9.2 && z < -8.8' || fail "off the line to the board's post: $x $z"
press e
wait_line "$dir/host.out" '^board: the project board' 20 1
shot board
# The Forge's row, the second: the panel at 0.75 scale is 750 x 615 at
# (265, 53), its rows from y 222, 43.5 apart.
click 640 281
sleep 1

step "marking out the Forge: B off and on, turned with R, placed with a click"
turn 714 0; turn 714 136           # about to face -x, the view down on plot (-2, -2)
press b b                          # marking ends and starts again, the front toward the player
press r                            # one quarter turn: the door faces +z
xdotool keydown shift; press r; xdotool keyup shift   # and back: the door faces the board
shot marking
click
both '^town: HOSTA marked out a Forge'

step "giving the pack's coal at the site, from beyond the board's reach"
turn 0 200                         # the view steeply down, on the plot just ahead
walk w 0.8 'x < -6.2'
at "$x" "$z" 'x < -6.2 && x > -10.3' || fail "walked onto the plot to $x $z"
press e
both '^town: HOSTA gave [0-9]+ coal to the Forge'
shot given

step "a Lamp-maker marked out beyond the Forge and cancelled with X while marking, away from the board"
turn 0 -250                        # the view out over the next plot to the west
press b 2                          # marking again, the Lamp-maker this time
click
both '^town: HOSTA marked out a Lamp-maker'
press b                            # placing ended the marking; X cancels only while marking
press x                            # nothing given to it, so one X is enough
both '^town: HOSTA cancelled the Lamp-maker site$'
press b                            # marking off again
turn 0 250                         # the view back down on the Forge's plot

step "finishing the Forge from the board's give row: the stock pays its iron and wood"
walk s 2 'x > -4.6' || fail "not back at the board's post: $x $z"   # backwards
at "$x" "$z" 'x < -4 && z > -9.2 && z < -8.8' || fail "off the line back to the board's post: $x $z"
turn 0 -250                        # the view up on the site, its coal laid
shot site
press e
wait_line "$dir/host.out" '^board: the project board' 20 2
shot board_give
click 640 236                      # "Give to: Forge"
both '^town: HOSTA gave [0-9]+ iron, [0-9]+ wood to the Forge\. Forge is finished!'
press Escape
turn 0 -80                         # the view level, on the finished Forge
shot finished

step "the Forge's door, and its anvil"
walk w 2 'x < -6.3' || fail "not at the Forge's door: $x $z"
press e
both "^town: the Forge's door opened"
shot door
# Through the doorway to the anvil, stopping short of it: nothing stops a
# walk before the back wall, and the anvil is worked from 1.7 m.
walk w 0.6 'x < -8.8'
at "$x" "$z" 'x < -8.8 && x > -11.2 && z > -9.4 && z < -8.6' || fail "inside the Forge, by the anvil: $x $z"
turn 0 200                         # the view down on the anvil
press e
both '^town: HOSTA forged old iron pickaxes'
shot anvil

step "what the client sees"
xdotool windowmove "$client_window" 0 0
xdotool windowraise "$client_window"
sleep 3
shot client
echo "town visit played: the board, the Forge marked, turned, placed, given to, finished, its door and its anvil"
