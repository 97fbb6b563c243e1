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
for name in "${targets[@]}"; do
  mkdir -p "$scratch/$name"
  cp -r "$root/fuzz/corpus/$name/." "$scratch/$name/"
  echo "fuzz: $name, $runs inputs"
  (cd "$scratch" && "$build/fuzz/fuzz_$name" -seed=1 -runs="$runs" -max_total_time="$seconds" \
    "$scratch/$name" "$root/fuzz/corpus/$name" 2>"$scratch/$name.log") || {
    tail -n 60 "$scratch/$name.log"
    echo "fuzz: $name FAILED"
    exit 1
  }
  tail -n 2 "$scratch/$name.log"
done
echo "fuzz: every target ran clean"
