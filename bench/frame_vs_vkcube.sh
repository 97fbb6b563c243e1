#!/usr/bin/env bash
# The game's frame at its two heaviest places beside vkcube's (Debian
# vulkan-tools) in one run on the same Vulkan driver: the lit coal face of
# seed 7 and the town at noon, 1280x720. vkcube's frame is its time for
# 1,000 frames less its time for 30 (its start), over 970; the game's is
# its own "perf: " summary, with the GPU time of every timed region. On a
# device that draws on the CPU (lavapipe) the game times its regions one
# frame in 16, and those frames also carry the cost of their timestamps,
# so the GPU figures run above the frame time the summary gives first.
# Run under a display, e.g.:
#   xvfb-run -a -s '-screen 0 1280x720x24' bash bench/frame_vs_vkcube.sh build/bin/orvane
# $1: the built game; $2: frames a place (default 150); $3: a folder for a
# screenshot of each place (cave.png, town.png), for comparing two builds.
set -euo pipefail
game=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
frames=${2:-150}
shots=${3:-}
command -v vkcube >/dev/null || { echo "frame_vs_vkcube.sh: needs vkcube (Debian's vulkan-tools)" >&2; exit 2; }

seconds() {  # frames: vkcube's wall time for that many frames
  local start end
  start=$(date +%s.%N)
  vkcube --c "$1" --width 1280 --height 720 >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
short=$(seconds 30)
long=$(seconds 1000)
printf 'vkcube: %.2f ms a frame (1,000 frames %.2f s, 30 frames %.2f s)\n' \
  "$(echo "($long - $short) * 1000 / 970" | bc -l)" "$long" "$short"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
run() {  # name, options...: a fresh program folder, so no earlier save is loaded
  local name=$1 place=$dir/$1
  shift
  mkdir -p "$place"
  cp "$game" "$place/orvane"
  for part in shaders assets data; do ln -s "$(dirname "$game")/$part" "$place/$part"; done
  local shot=()
  [ -n "$shots" ] && shot=(--shot "$(cd "$shots" && pwd)/$name.png")
  (cd "$place" && timeout 600 ./orvane --solo --seed 7 "$@" --frames "$frames" "${shot[@]}" >run.log 2>&1) || true
  echo "$name: $(grep -m1 '^perf: ' "$place/run.log" || echo 'no perf line')"
}
run cave --goto-ore coal --lamp 2
run town --town --hour 12
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
