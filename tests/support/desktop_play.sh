# Sourced by the program tests that play the game through real key and mouse
# events (xdotool) on an X server of their own, after program_folder.sh.
# desktop_test sets what the rest use: $dir, the run's folder, where each
# copy's output is a *.out file, and $shots, where screenshots go.
#
# wait_line waits on a log by its count of lines; program_folder.sh's
# wait_for is another wait, which follows one run's pid.

# need_tools TOOL...: ends the test at once when a tool it needs is missing.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (tools/setup.sh installs it)"; exit 1; }
  done
}
# own_display "$0" "$@": runs the test again on an Xvfb server of its own
# (1280x720), unless it already runs on one. Keys go to whichever window has
# the keyboard, and the other tests' windows on a shared server would take them.
own_display() {
  [ -n "${ORVANE_OWN_DISPLAY:-}" ] && return 0
  need_tools xvfb-run
  local script=$1
  shift
  ORVANE_OWN_DISPLAY=1 exec xvfb-run -a -s '-screen 0 1280x720x24' bash "$script" "$@"
}
# desktop_test SHOTS SIDE...: test_folder's $dir, with a program folder
# $dir/SIDE for each copy; $shots is SHOTS when that is not empty (a folder
# the screenshots stay in), else a folder in $dir.
desktop_test() {
  local keep=$1 side
  shift
  test_folder
  shots=${keep:-$dir/shots}
  mkdir -p "$shots"
  for side in "$@"; do program_folder "$dir/$side"; done
}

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
