# Sourced by the program tests.
#
# program_folder DIR [PART...]: makes DIR a program folder for the built game
# ($game): its own copy of the program, so the logs of parallel runs never
# prune each other, beside links to the build's shaders, assets and data (or
# only the PARTs named).
program_folder() {
  local folder=$1 part
  shift
  [ $# -gt 0 ] || set -- shaders assets data
  mkdir -p "$folder"
  cp "$game" "$folder/orvane"
  for part in "$@"; do ln -s "$(dirname "$game")/$part" "$folder/$part"; done
}
# test_folder: $dir, a fresh temporary folder that goes when the test ends;
# the copies of the game the test keeps in the array $pids are stopped first.
test_folder() {
  dir=$(mktemp -d)
  pids=()
  trap 'for p in ${pids[@]+"${pids[@]}"}; do kill "$p" 2>/dev/null; done; rm -rf "$dir"' EXIT
}
# program_test [PART...]: the start of a test that runs its copies of the game
# from one program folder: fail, which says why and ends the test, and
# test_folder's $dir made a program folder (program_folder, the PARTs named).
program_test() {
  fail() { echo "FAIL: $*"; exit 1; }
  test_folder
  program_folder "$dir" "$@"
}
# The log in $dir of the run whose "Arguments:" line holds this text.
log_of() { grep -lF -- "$1" "$dir"/Orvane_*.log | head -n 1; }
# Waits (at most 90 s) for a line matching the pattern in a run's output;
# false at once when the run (its pid) ends first.
wait_for() {  # pattern, file, pid
  for _ in $(seq 1 900); do
    grep -q "$1" "$2" && return 0
    kill -0 "$3" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
