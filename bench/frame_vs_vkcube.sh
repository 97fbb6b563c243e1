#!/usr/bin/env bash
# The game's frame at its two heaviest places beside vkcube's (Debian
# vulkan-tools) in one run on the same Vulkan driver: the lit coal face of
# seed 7 and the town at noon, 1280x720. vkcube's frame is its time for
# 1,000 frames less its time for 30 (its start), over 970, taken again
# before each place; the game's is its own "perf: " summary, with the GPU
# time of every timed region. On a device that draws on the CPU (lavapipe)
# the game times its regions one frame in 16, and those frames also carry
# the cost of their timestamps, so the GPU figures run above the frame time
# the summary gives first.
#
# Each place is played twice: once for its start (the first frames, where
# the pipelines are made and the meshes come in; the summary at the close),
# and once for its steady minutes: the game is asked to close after a set
# time, and its summaries after the first (which holds the start) are the
# steady ones, weighed by the seconds each covers.
#
# Run under a display, e.g.:
#   xvfb-run -a -s '-screen 0 1280x720x24' bash bench/frame_vs_vkcube.sh build/bin/orvane
# $1: the built game; $2: frames of the start (default 300); $3: a folder
# for a screenshot of each place at the end of its start (cave.png,
# town.png), for comparing two builds; $4: seconds of the steady run
# (default 140: the first minute, then at least one steady summary; 0
# leaves the steady run out); $5: another shader folder for the game to
# draw with, e.g. the program's shaders with build/bench/unshaded/
# world.frag.spv in place of world.frag.spv, for the frame less its
# shading (the rock shading benchmark's BM_CoalFaceUnshaded, in the game).
# ORVANE_BENCH_PLACES names the places to play (default "cave town"), e.g.
# ORVANE_BENCH_PLACES=town for the town alone.
set -euo pipefail
game=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
frames=${2:-300}
shots=${3:-}
steadySeconds=${4:-140}
shaderDir=$(cd "${5:-$(dirname "$game")/shaders}" && pwd)
command -v vkcube >/dev/null || { echo "frame_vs_vkcube.sh: needs vkcube (Debian's vulkan-tools)" >&2; exit 2; }

seconds() {  # frames: vkcube's wall time for that many frames
  local start end
  start=$(date +%s.%N)
  vkcube --c "$1" --width 1280 --height 720 >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
vkcubeFrame() {  # prints vkcube's line; leaves its frame in $cube
  local short long
  short=$(seconds 30)
  long=$(seconds 1000)
  cube=$(echo "($long - $short) * 1000 / 970" | bc -l)
  printf 'vkcube: %.2f ms a frame (1,000 frames %.2f s, 30 frames %.2f s)\n' "$cube" "$long" "$short"
}
frameOf() { sed -nE 's/^perf: .* fps over ([0-9.]+) s, frame ([0-9.]+) ms.*/\1 \2/p'; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
play() {  # folder, then the game's options: a fresh program folder, so no earlier save is loaded
  local place=$1
  shift
  rm -rf "$place"
  mkdir -p "$place"
  cp "$game" "$place/orvane"
  for part in assets data; do ln -s "$(dirname "$game")/$part" "$place/$part"; done
  ln -s "$shaderDir" "$place/shaders"
  (cd "$place" && "$@" >run.log 2>&1) || true
}
run() {  # name, options...
  local name=$1 shot=()
  shift
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
  vkcubeFrame
  [ -n "$shots" ] && shot=(--shot "$(cd "$shots" && pwd)/$name.png")
  play "$dir/$name-start" timeout 600 ./orvane --solo --seed 7 "$@" --frames "$frames" "${shot[@]}"
  local line
  line=$(grep -m1 '^perf: ' "$dir/$name-start/run.log" || true)
  echo "$name start, first $frames frames: ${line:-no perf line}"
  if [ -n "$line" ]; then
    echo "$line" | frameOf | awk -v n="$name" -v c="$cube" '{ printf "%s start: %.1f ms a frame, %.1fx vkcube\n", n, $2, $2 / c }'
  fi
  [ "$steadySeconds" -gt 0 ] || return 0
  play "$dir/$name-steady" timeout -s TERM "$steadySeconds" ./orvane --solo --seed 7 "$@" --frames 100000000
  local log=$dir/$name-steady/run.log
  if [ "$(grep -c '^perf: ' "$log" || true)" -lt 2 ]; then
    echo "$name steady: no summary after the first minute (give it more seconds)"
    return 0
  fi
  grep '^perf: ' "$log" | tail -n +2 | sed "s/^/$name steady: /"
  grep '^perf: ' "$log" | tail -n +2 | frameOf |
    awk -v n="$name" -v c="$cube" '{ s += $1; t += $1 * $2 }
      END { printf "%s steady: %.1f ms a frame over %.0f s after the first minute, %.1fx vkcube\n", n, t / s, s, t / s / c }'
}
for place in ${ORVANE_BENCH_PLACES:-cave town}; do
  case $place in
    cave) run cave --goto-ore coal --lamp 2 ;;
    town) run town --town --hour 12 ;;
    *) echo "frame_vs_vkcube.sh: no place \"$place\" (cave, town)" >&2; exit 2 ;;
  esac
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
