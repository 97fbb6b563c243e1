#!/usr/bin/env bash
# How long a new player waits from CREATE to the first frame in the world:
# the game's own "world start: " line (the world asked for, its cave, the
# settling into it, the terrain, the first frame's part of the first mesh
# and the uploads), with the "cave generated in", "terrain: built" and
# "first mesh: " lines beside it, over several solo starts of a new world
# of seed 7, each in a fresh program folder so that no earlier save is
# loaded. Goal: the first frame within 500 ms. The machine's load is
# printed before each start: on a shared machine only a quiet run says
# what a player would see.
# Run under a display, e.g.:
#   xvfb-run -a -s '-screen 0 1280x720x24' bash bench/world_start.sh build/bin/orvane
# $1: the built game; $2: how many starts (default 5); $3: seed (default 7).
set -euo pipefail
game=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
starts=${2:-5}
seed=${3:-7}

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
firsts=()
for i in $(seq 1 "$starts"); do
  place=$dir/$i
  mkdir -p "$place"
  cp "$game" "$place/orvane"
  for part in shaders assets data; do ln -s "$(dirname "$game")/$part" "$place/$part"; done
  echo "start $i, load $(cut -d' ' -f1 /proc/loadavg)"
  out=$(cd "$place" && timeout 200 ./orvane --windowed --solo --seed "$seed" --frames 40 </dev/null 2>&1) || {
    echo "start $i failed: $(tail -n 5 <<<"$out")" >&2
    exit 1
  }
  grep <<<"$out" -E '^(cave generated in|terrain: built|first mesh: |world start: )' | sed 's/^/  /'
  first=$(grep <<<"$out" -o '^world start: first frame in [0-9]*' | grep -o '[0-9]*$' || true)
  [ -n "$first" ] || { echo "start $i logged no world start line" >&2; exit 1; }
  firsts+=("$first")
done
sorted=$(printf '%s\n' "${firsts[@]}" | sort -n)
printf 'first frame over %d starts: least %s ms, median %s ms, most %s ms (goal 500 ms)\n' "$starts" \
  "$(head -n 1 <<<"$sorted")" "$(sed -n "$(((starts + 1) / 2))p" <<<"$sorted")" "$(tail -n 1 <<<"$sorted")"
