# Sourced by the program tests: a private program folder for the built game
# ($game) in $dir, so logs of parallel runs never prune each other, and the
# helpers that read its runs. The caller removes $dir.
dir=$(mktemp -d)
cp "$game" "$dir/orvane"
ln -s "$(dirname "$game")/shaders" "$dir/shaders"
ln -s "$(dirname "$game")/assets" "$dir/assets"
# The log of the run whose "Arguments:" line holds this text.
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
