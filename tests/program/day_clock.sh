#!/usr/bin/env bash
# The town's clock set running in a new world and carried past midnight:
# the shipped tuning keeps it stopped (town.day_minutes = 0), so the player
# starts it as the README says, on the DEV page of a --dev game (DAY LENGTH
# one step up: a day a minute). Just before midnight the day turns, which the
# save shows, and with the tuning's chance (trader.chance) the day turn
# schedules a trader, who comes down the road in the morning.
#
# The pause page ends in DEV, MAIN MENU and QUIT, and the DEV page's rows,
# bottom up for a solo game (the host), are BACK, PICKAXE,
# ENABLE CHEATS, SHOW COLLISION BOXES, the four hit effects, CAMERA KICK,
# PEBBLE SIZE, DAY LENGTH. The focus starts on a page's first row and wraps,
# so Up from there counts from the bottom, whatever rows stand above.
# $1: the built game; the tools are in $ORVANE_TEST_TOOLS. Runs on an Xvfb
# server of its own. Screenshots stay in $ORVANE_DAY_SHOTS when that names a
# folder.
set -uo pipefail
game=$(realpath "$1")
calendar=${ORVANE_TEST_TOOLS:-$(dirname "$game")/../tests}/save_calendar
source "$(dirname "$0")/../support/program_folder.sh"
source "$(dirname "$0")/../support/desktop_play.sh"
need_tools xdotool
[ -x "$calendar" ] || { echo "FAIL: no $calendar (built with the tests)"; exit 1; }
own_display "$0" "$@"
desktop_test "${ORVANE_DAY_SHOTS:-}" solo

# The menus look at the keys once a frame: a key held over more than a frame
# of a loaded machine, and let go for as long, is one press. Escape acts on
# its press, before the X server's key repeat starts.
press() {
  local key
  for key in "$@"; do
    xdotool keydown "$key"
    sleep 1.5
    xdotool keyup "$key"
    sleep 2.0
  done
}
press_quick() {
  xdotool keydown "$1"
  sleep 0.3
  xdotool keyup "$1"
  sleep 2.0
}

step "a new world at 23:57 with the clock stopped, as shipped"
save=$dir/solo/clock.sav
start solo --solo --dev --mute --name clockd --seed 5 --save "$save" --hour 23.95 --look 0.6,-0.1
wait_line "$dir/solo.out" '^first mesh: ' 150
grep -q '^tuning: ' "$dir/solo.out" || fail "no tuning line"
focus "$window"

step "DAY LENGTH one step up on the DEV page: a day a minute"
press_quick Escape                 # the pause page, RESUME focused
shot pause
press Up Up Up Return             # from RESUME round past QUIT and MAIN MENU to DEV
press Up Up Up Up Up Up Up Up Up Up Up
shot dev_page
press Right
shot day_length
press_quick Escape                 # back to the pause page
press_quick Escape                 # and into the world

# Midnight is three seconds of the game's clock away; the trader, when the
# day turn sends one, walks in from ten in the morning: 25 s later.
step "past midnight and into the morning"
arrived=0
for _ in $(seq 1 3000); do
  grep -qE '^[A-Z][a-z]+( Quispe)?, a trader from the north, is coming down the road with [123] alpacas? to sell$' \
    "$dir/solo.out" && { arrived=1; break; }
  kill -0 "${pids[0]}" 2>/dev/null || fail "the game ended"
  sleep 0.1
done
shot morning
kill -TERM "${pids[0]}"
wait "${pids[0]}" || fail "the run did not close cleanly and save"
pids=()
wait_line "$dir/solo.out" "^saved $save" 1
read -r days trader_day <<<"$("$calendar" "$save" | sed -n 's/^day \([0-9]*\), last trader day \([0-9]*\)$/\1 \2/p')"
[ -n "${days:-}" ] || fail "save_calendar could not read $save"
[ "$days" -ge 1 ] || fail "no day turned: day $days"
if [ $arrived -eq 1 ]; then
  # Each day turn rolls trader.chance until one comes, and a slow machine's
  # clock can turn more than one day before the morning it comes in: the
  # trader's day is one of the days turned, never none or one not yet come.
  [ "$trader_day" -ge 1 ] && [ "$trader_day" -le "$days" ] ||
    fail "a trader came, but the save says its day was $trader_day of $days"
  echo "the day turned ($days) and the trader it scheduled came on day $trader_day"
else
  # The day turn rolls the visit with trader.chance; without a trader the
  # save remembers none.
  [ "$trader_day" -eq 0 ] || fail "no trader was seen, but the save has one on day $trader_day"
  echo "the day turned ($days); its roll sent no trader this time"
fi
