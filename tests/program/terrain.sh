#!/usr/bin/env bash
# The snow on the town's ground as a player sees it on arriving: the terrain
# is built once for an unchanged town (not every frame), lies white over the
# ground in front of the lift at the tuning's snow share, and draws without
# a validation message.
# $1: the built game. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$(readlink -f "$1")
support=$(cd "$(dirname "$0")/../support" && pwd)
source "$support/program_folder.sh"
program_test

# The share of bright, grey-white pixels in the lower half of a screenshot.
snowShare() {
  PYTHONPATH="$support" python3 - "$1" <<'PY'
import sys
from png_pixels import read_png
width, height, pixel = read_png(sys.argv[1])
samples = [pixel(x, y) for y in range(height // 2, height, 4) for x in range(0, width, 4)]
white = sum(1 for p in samples if min(p) > 170 and max(p) - min(p) < 60)
print(round(100 * white / len(samples)))
PY
}

out=$(timeout 280 "$dir/orvane" --windowed --solo --seed 7 --town --hour 12 --frames 40 --shot "$dir/usual.png" \
  --save "$dir/usual.sav" </dev/null 2>&1); rc=$?
[ $rc -eq 0 ] || fail "exited $rc: $out"
builds=$(grep <<<"$out" -c '^terrain: built [0-9]* snow vertices in .* ms (snow share 0.80)$')
[ "$builds" -eq 1 ] || fail "the unchanged town's terrain was built $builds times: $(grep <<<"$out" terrain)"
grep <<<"$out" -q '\[validation\]' && fail "validation: $(grep <<<"$out" '\[validation\]' | head -3)"
# The log file keeps the terrain's and the first mesh's times.
log=$(log_of "--shot $dir/usual.png")
[ -n "$log" ] || fail "no log file"
grep -q '\] terrain: built ' "$log" || fail "no terrain line in the log"
grep -q '\] first mesh: 640 chunks in ' "$log" || fail "no first mesh line in the log"
# And the world's start in one line, from the world asked for to its first
# frame, with its parts.
starts=$(grep -c '\] world start: first frame in [0-9]* ms (cave [0-9]* ms, settling [0-9]* ms, terrain [0-9]* ms, first mesh [0-9]* ms, uploads [0-9]* ms)$' "$log")
[ "$starts" -eq 1 ] || fail "the world's start was logged $starts times: $(grep 'world start' "$log")"
[ -s "$dir/usual.png" ] || fail "no screenshot"
usual=$(snowShare "$dir/usual.png") || fail "could not read the screenshot"
[ "$usual" -ge 25 ] || fail "only $usual % of the ground in view is snow-white"

exit 0
