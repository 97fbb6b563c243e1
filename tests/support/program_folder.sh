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
