# Sourced by the program tests that play the game through real key and mouse
# events (xdotool) on an X server of their own. Set before sourcing: $dir,
# the run's folder, where each copy's output is a *.out file, and $shots,
# where screenshots go.
#
# wait_line waits on a log by its count of lines; program_folder.sh's
# wait_for is another wait, which follows one run's pid.

# Each step's time since the start, so a slow run shows where it spent it.
step() { echo "[${SECONDS}s] $*"; }
# The whole screen into $shots/NAME.png.
shot() { import -window root "$shots/$1.png" 2>/dev/null || true; }
# Says why, keeps the screen as it was, shows the end of every copy's output
# and ends the test.
fail() {
  echo "FAIL: $*"
  shot failure
  for f in "$dir"/*.out; do echo "--- $f:"; tail -40 "$f"; done
  exit 1
}
# Waits for the $4th line (1 when not given) matching a pattern (extended
# regex) in a log, up to $3 seconds (60 when not given).
wait_line() {
  local log=$1 pattern=$2 seconds=${3:-60} count=${4:-1}
  for _ in $(seq 1 $((seconds * 10))); do
    [ "$(grep -Ec "$pattern" "$log")" -ge "$count" ] && return 0
    sleep 0.1
  done
  fail "no line $count matching '$pattern' in $(basename "$log")"
}
# The window of the game under a timeout's pid, once it is mapped.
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
# Starts one copy of the game in $dir/SIDE (a program folder) with the rest
# of the arguments, its output in $dir/SIDE.out and its pid in pids; the
# window is left in $window. A copy that hangs ends anyway after
# $copy_seconds (600 when not set), and leaves nothing behind that holds the
# test's output open.
start() {
  local side=$1 pid
  shift
  (cd "$dir/$side" && exec timeout "${copy_seconds:-600}" ./orvane --windowed --no-vsync --rendezvous '' "$@" \
    </dev/null >"$dir/$side.out" 2>&1) &
  pid=$!
  pids+=("$pid")
  window=$(window_of "$pid") || fail "no window for the $side game"
}
# Gives a window the keyboard (there is no window manager to do it) and
# waits until the server says it has it and the game had frames to notice.
focus() {
  for _ in $(seq 1 50); do
    xdotool windowfocus "$1" 2>/dev/null
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && break
    sleep 0.1
  done
  sleep 1.5
}
