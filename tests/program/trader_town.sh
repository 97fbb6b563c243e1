#!/usr/bin/env bash
# --trader: a trader from the north waits by the lift with its alpacas, said
# to everyone, and the frame shows it there in its red poncho with its name
# tag over it, with the validation layer on.
# $1: the built game. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$1
source "$(dirname "$0")/../support/program_folder.sh"
program_test

# Beside the shaft head, looking at the trader's waiting place (4.6, 0, 3.8).
out=$(timeout 200 "$dir/orvane" --windowed --solo --seed 1 --save "$dir/town.sav" --trader --hour 12 --pos 10,0,9 \
  --look 0.75,-0.12 --mute --no-mouse --frames 30 --shot "$dir/town.png" </dev/null 2>&1); rc=$?
[ $rc -eq 0 ] || fail "exited $rc: $out"
grep <<<"$out" -qE '^[A-Z][a-z]+( Quispe)?, a trader from the north, waits by the lift with [123] alpacas? to sell$' ||
  fail "no arrival line: $out"
grep <<<"$out" -q 'VUID-\|Validation Error' && fail "validation: $out"
[ -s "$dir/town.png" ] || fail "no PNG written"

PYTHONPATH="$(dirname "$0")/../support" python3 - "$dir/town.png" <<'PY' || fail "pixels"
import sys
from png_pixels import read_png
width, height, pixel = read_png(sys.argv[1])
# The middle of the frame: the poncho's red, and the tag's warm text.
red = tag = 0
for y in range(height // 4, height * 3 // 4):
    for x in range(width // 3, width * 2 // 3):
        r, g, b = pixel(x, y)
        if r > 50 and r > 1.5 * g and r > 1.6 * b:
            red += 1
        if r > 220 and 200 < g < 250 and 150 < b < 225 and r - b > 25:
            tag += 1
assert red > 400, f'the trader in its poncho: {red} pixels'
assert tag > 60, f'its name tag: {tag} pixels'
PY
exit 0
