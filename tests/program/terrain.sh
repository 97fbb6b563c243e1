#!/usr/bin/env bash
# The snow on the town's ground as a player sees it on arriving: the terrain
# is built once for an unchanged town (not every frame), lies white over the
# ground in front of the lift at the tuning's snow share, and draws without
# a validation message.
# $1: the built game. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$(readlink -f "$1")
fail() { echo "FAIL: $*"; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$game" "$dir/orvane"
ln -s "$(dirname "$game")/shaders" "$dir/shaders"
ln -s "$(dirname "$game")/data" "$dir/data"
ln -s "$(dirname "$game")/assets" "$dir/assets"

# The share of bright, grey-white pixels in the lower half of a screenshot.
snowShare() {
  python3 - "$1" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
at, idat = 8, b''
while at < len(data):
    length, kind = struct.unpack('>I4s', data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    if kind == b'IHDR':
        width, height = struct.unpack('>II', body[:8])
    if kind == b'IDAT':
        idat += body
    at += 12 + length
raw = zlib.decompress(idat)
stride = width * 3 + 1
white = total = 0
for y in range(height // 2, height, 4):
    for x in range(0, width, 4):
        o = y * stride + 1 + x * 3
        r, g, b = raw[o], raw[o + 1], raw[o + 2]
        total += 1
        if min(r, g, b) > 170 and max(r, g, b) - min(r, g, b) < 60:
            white += 1
print(round(100 * white / total))
PY
}

out=$(timeout 280 "$dir/orvane" --windowed --solo --seed 7 --town --hour 12 --frames 40 --shot "$dir/usual.png" \
  --save "$dir/usual.sav" </dev/null 2>&1); rc=$?
[ $rc -eq 0 ] || fail "exited $rc: $out"
builds=$(printf '%s\n' "$out" | grep -c '^terrain: built [0-9]* snow vertices in .* ms (snow share 0.80)$')
[ "$builds" -eq 1 ] || fail "the unchanged town's terrain was built $builds times: $(printf '%s\n' "$out" | grep terrain)"
printf '%s\n' "$out" | grep -q '\[validation\]' && fail "validation: $(printf '%s\n' "$out" | grep '\[validation\]' | head -3)"
[ -s "$dir/usual.png" ] || fail "no screenshot"
usual=$(snowShare "$dir/usual.png") || fail "could not read the screenshot"
[ "$usual" -ge 25 ] || fail "only $usual % of the ground in view is snow-white"

exit 0
