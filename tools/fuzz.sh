#!/usr/bin/env bash
# Runs every fuzz target under libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer: a fixed seed and a fixed number of inputs
# (FUZZ_RUNS, default 5000), so a run is repeatable, and at most
# FUZZ_SECONDS (default 60) each. Needs clang; without it says so and succeeds (the corpus replays of the
# normal test run still cover the targets). New inputs go to a scratch copy
# of each corpus, never into the source tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
runs=${FUZZ_RUNS:-5000}
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found, libFuzzer runs skipped"
  exit 0
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANE_FUZZ=ON -DORVANE_BUILD_BENCH=OFF >/dev/null
targets=()
for src in "$root"/fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  [ -d "$root/fuzz/corpus/$name" ] && targets+=("$name")
done
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The sound decoders start from real files, made here with sox so the
# repository holds no audio: short tones in each layout the readers know.
sound_seeds() {
  command -v sox >/dev/null || return 0
  local dir=$1 kind=$2 i=0
  case "$kind" in
    wav) for layout in "-b 8 -e unsigned-integer" "-b 16 -e signed-integer" "-b 24 -e signed-integer" \
                       "-b 32 -e signed-integer" "-b 32 -e floating-point"; do
           i=$((i + 1)); sox -n -r 8000 -c 2 $layout "$dir/seed_$i.wav" synth 0.02 sine 440 2>/dev/null || true
         done
         sox -n -r 8000 -c 4 -b 24 "$dir/seed_ext.wav" synth 0.02 sine 440 2>/dev/null || true ;;
    flac) sox -n -r 8000 -c 1 -b 16 "$dir/seed_1.flac" synth 0.05 sine 440 2>/dev/null || true
          sox -n -r 8000 -c 2 -b 24 "$dir/seed_2.flac" synth 0.05 sine 440 2>/dev/null || true ;;
    mp3) sox -n -r 8000 -c 1 "$dir/seed_1.mp3" synth 0.1 sine 440 2>/dev/null || true
         sox -n -r 22050 -c 2 "$dir/seed_2.mp3" synth 0.1 sine 440 2>/dev/null || true ;;
  esac
}
for name in "${targets[@]}"; do
  mkdir -p "$scratch/$name"
  cp -r "$root/fuzz/corpus/$name/." "$scratch/$name/"
  case "$name" in decode_*) sound_seeds "$scratch/$name" "${name#decode_}" ;; esac
  echo "fuzz: $name, $runs inputs"
  extra=()
  # The message handlers' games live across inputs, as in a session, so
  # every input that grows what they keep would set off a leak scan of the
  # cave grids (120 MB). Leaks there are caught at exit instead: the
  # sanitizer suite replays this corpus under LeakSanitizer.
  [ "$name" = game_messages ] && extra=(-detect_leaks=0)
  (cd "$scratch" && "$build/fuzz/fuzz_$name" -seed=1 -runs="$runs" -max_total_time="$seconds" "${extra[@]}" \
    "$scratch/$name" "$root/fuzz/corpus/$name" 2>"$scratch/$name.log") || {
    tail -n 60 "$scratch/$name.log"
    echo "fuzz: $name FAILED"
    exit 1
  }
  tail -n 2 "$scratch/$name.log"
done
echo "fuzz: every target ran clean"
