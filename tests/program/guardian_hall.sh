#!/usr/bin/env bash
# A player walks into the guardian's hall at the bottom of the first layer
# with a lit lamp: the guardian wakes ("The guardian stirs"), and the frame
# shows it in front of the player, stone lit by the lamp and its eye slit and
# chest seam glowing blue-white, with the validation layer on.
# $1: the built game. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$1
source "$(dirname "$0")/../support/program_folder.sh"
program_test

# Eight metres in front of it, looking at it (yaw 0 looks along -z).
out=$(timeout 200 "$dir/orvane" --windowed --solo --seed 1 --save "$dir/hall.sav" --pos 30,-66,-20 --look 0,0.15 \
  --lamp 1 --mute --no-mouse --frames 40 --shot "$dir/hall.png" </dev/null 2>&1); rc=$?
[ $rc -eq 0 ] || fail "exited $rc: $out"
grep -qx "The guardian stirs" <<<"$out" || fail "it did not wake: $out"
grep <<<"$out" -q 'VUID-\|Validation Error' && fail "validation: $out"
[ -s "$dir/hall.png" ] || fail "no PNG written"

PYTHONPATH="$(dirname "$0")/../support" python3 - "$dir/hall.png" <<'PY' || fail "pixels"
import sys
from png_pixels import read_png
width, height, pixel = read_png(sys.argv[1])
# In the middle third of the frame: grey stone the lamp lights, and the
# eye and seam's glow, blue above red.
stone = glow = 0
for y in range(height // 6, height * 5 // 6, 2):
    for x in range(width // 3, width * 2 // 3, 2):
        r, g, b = pixel(x, y)
        if r > 90 and abs(r - g) < 25 and abs(r - b) < 35:
            stone += 1
        if b > r + 40 and g > r + 25 and b > 120:
            glow += 1
assert stone > 2000, f'the stone body: {stone} pixels'
assert glow > 100, f'the glowing eye and seam: {glow} pixels'
PY
exit 0
