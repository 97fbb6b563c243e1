#!/usr/bin/env bash
# The menus driven as a player drives them, with real key and mouse events
# sent into the X server (xdotool): PLAY SOLO makes a new world on the world
# pages and starts it; Escape opens the pause page and MAIN MENU leaves and
# saves; the world is listed, played again, and deleted after the question;
# then one copy hosts through HOST GAME and another joins by address through
# JOIN GAME, both leave through the pause page and quit from the title.
# $1: the built game. Runs on an Xvfb server of its own. Screenshots stay in
# $ORVANE_MENU_SHOTS when that names a folder.
set -uo pipefail
game=$(realpath "$1")
source "$(dirname "$0")/../support/program_folder.sh"
source "$(dirname "$0")/../support/desktop_play.sh"
need_tools xdotool
# The game always hosts on 27031: the run gets a loopback of its own (or
# waits its turn) instead of meeting another build folder's host.
source "$(dirname "$0")/../support/own_loopback.sh"
own_loopback 300 "$0" "$@"
# Keys go to whichever window has the keyboard, so the run has an X server
# of its own.
own_display "$0" "$@"
desktop_test "${ORVANE_MENU_SHOTS:-}" solo host client

# Waits for the $2nd world a copy entered to be drawn: the frames that build
# its first meshes take seconds each here, and a key held and let go within
# one of them is never seen.
wait_drawn() { wait_line "$1" '^first mesh: ' 120 "${2:-1}"; }
# A key held over at least one frame of the menus, which look at the keyboard
# once a frame (a software renderer drawing a world behind the pause page
# takes over half a second a frame), then let go for as long. The game takes
# the X server's key repeat, which starts while the key is held, as repeats.
press() {
  local key
  for key in "$@"; do
    xdotool keydown "$key"
    sleep 1.2
    xdotool keyup "$key"
    sleep 1.2
  done
}
# A press let go before the key repeat starts, for the title page (which
# draws quickly): for Backspace, whose repeat would erase more, and for QUIT,
# whose window goes away while the key is down, when the server would hand
# the repeats to the other copy's window.
press_quick() {
  local key
  for key in "$@"; do
    xdotool keydown "$key"
    sleep 0.4
    xdotool keyup "$key"
    sleep 1.0
  done
}
# True when a page's panel is on the screen: its orange top bar crosses the
# middle column somewhere above the middle (the world's sky is blue there).
panel_on_screen() {
  local column
  import -window root "$dir/check.png" 2>/dev/null || return 1
  column=$(convert "$dir/check.png" -crop 1x220+640+60 txt:- 2>/dev/null) || return 1
  grep -qE '\((1[89][0-9]|2[0-9][0-9]),1[3-7][0-9],[0-9]{1,2}\)' <<<"$column"
}
# Escape in a world opens the pause page; a press the game never saw is
# tried again (and said in the log) rather than sending the keys meant for
# the page into the world.
pause_game() {
  local tries
  for tries in 1 2 3; do
    press Escape
    panel_on_screen && { [ $tries -gt 1 ] && echo "the pause page took $tries presses of Escape"; return 0; }
  done
  fail "Escape did not open the pause page"
}
# A left click held over one frame of the menus, at window pixels.
click() {
  xdotool mousemove --window "$1" "$2" "$3"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.5
  xdotool mouseup 1
  sleep 0.8
}
# Starts one copy in its own folder (desktop_play.sh) and gives its window
# the keyboard; the window is left in $window.
copy_seconds=500
start_focused() {
  start "$@"
  focus "$window"
}

# --- Solo: a new world from the world pages ----------------------------------
step "solo: a new world from the world pages"
start_focused solo --name SOLA
wsolo=$window
sleep 2
shot title
press Return                     # PLAY SOLO: no worlds yet, NEW WORLD is focused
sleep 0.5
press Return                     # NEW WORLD: page 3 with the name WORLD
sleep 0.5
press Return                     # Enter in NAME creates it
wait_line "$dir/solo.out" '^new world WORLD \(.*/saves/WORLD\.sav\)$'
wait_line "$dir/solo.out" '^new world, seed' 90
wait_drawn "$dir/solo.out"
sleep 2
pause_game
shot pause
press Up Up                      # from RESUME, round past QUIT to MAIN MENU
press Return
wait_line "$dir/solo.out" '^saved .*/saves/WORLD\.sav'
[ -s "$dir/solo/saves/WORLD.sav" ] || fail "leaving did not save the world"

# The title again: the world is listed and focused; a click on the row plays it.
step "solo: left and saved; playing the listed world again"
sleep 1
press Return                     # PLAY SOLO: the world list
sleep 1
shot worlds
click "$wsolo" 400 340            # the world's row, at the top of the list
wait_line "$dir/solo.out" '^loaded .*/saves/WORLD\.sav|^loaded the world' 90
wait_drawn "$dir/solo.out" 2
sleep 2
pause_game
press Up Up
press Return
wait_line "$dir/solo.out" '^saved .*/saves/WORLD\.sav' 30 2

# DELETE asks first: the side button, CANCEL keeps it, DELETE removes it.
step "solo: left again; deleting after the question"
sleep 1
press Return                     # the world list
sleep 0.5
press Right Return               # the row's DELETE: the question, CANCEL focused
sleep 0.5
shot delete
press Return                     # CANCEL
sleep 0.5
[ -e "$dir/solo/saves/WORLD.sav" ] || fail "CANCEL deleted the world"
press Right Return Down Return   # DELETE again, then DELETE WORLD
wait_line "$dir/solo.out" '^deleted the world WORLD \('
[ ! -e "$dir/solo/saves/WORLD.sav" ] || fail "DELETE left the file"
press Escape                     # back to the title
sleep 0.5
press Up; press_quick Return                  # focus wraps to QUIT
wait_line "$dir/solo.out" 'closed cleanly' 30

# --- Host and join through the pages -----------------------------------------
step "hosting through HOST GAME"
start_focused host --name HOSTA --seed 7
whost=$window
sleep 2
press Down Down Down             # DISPLAY NAME, COLOUR, HOST GAME
press Return                     # the world pages first
sleep 0.5
press Return Return              # NEW WORLD, then create WORLD
wait_line "$dir/host.out" '^Hosting on UDP port 27031'
sleep 0.5
press Down Down Return           # YOUR CODE, the lobby's HOSTA row, PLAY
wait_line "$dir/host.out" '^new world, seed 7' 90
wait_drawn "$dir/host.out"

step "the host plays; a second copy joins"
start_focused client --name CLIENTB
wclient=$window
sleep 2
press Down Down Down Down        # DISPLAY NAME, COLOUR, HOST GAME, JOIN GAME
press Return                     # the join page, its field focused
sleep 0.5
xdotool type --delay 120 "127.0.0.1"
sleep 0.3
# Select-all, copy, Backspace (which empties a marked field) and paste: only
# the whole round trip leaves the address to join.
xdotool key --delay 300 ctrl+a ctrl+c
press_quick BackSpace
xdotool key --delay 300 ctrl+v
sleep 0.3
press Return
step "joining by the pasted address"
wait_line "$dir/client.out" '^Connected to 127\.0\.0\.1:27031'
wait_line "$dir/host.out" '^CLIENTB joined as player 1'
wait_drawn "$dir/client.out"
sleep 3
focus "$wclient"
shot hud_client
pause_game
press Up Up                      # MAIN MENU, just above QUIT
press Return
wait_line "$dir/host.out" '^Player 1 disconnected \(left\)' 30
press Up; press_quick Return                  # QUIT from the title
wait_line "$dir/client.out" 'closed cleanly' 30
[ ! -e "$dir/client/saves" ] || fail "a client saved a world it does not host"

step "the client left; the host leaves and quits"
focus "$whost"
pause_game
shot host_pause
press Up Up                      # from JOIN CODE, round past QUIT to MAIN MENU
press Return
wait_line "$dir/host.out" '^saved .*/saves/WORLD\.sav' 30
press Up; press_quick Return
wait_line "$dir/host.out" 'closed cleanly' 30
for p in "${pids[@]}"; do
  wait "$p" || fail "a copy of the game exited $?"
done
echo "menus passed"
