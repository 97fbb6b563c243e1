#!/usr/bin/env bash
# The --shot capture of a short run: the PNG holds what was drawn. The menus
# draw the title mark (a band of lamplight orange across the middle) over the
# black clear colour; a standard PNG decoder must find both, red and blue in
# their places.
# $1: the built game. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$1
fail() { echo "FAIL: $*"; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$game" "$dir/orvane"
ln -s "$(dirname "$game")/shaders" "$dir/shaders"
ln -s "$(dirname "$game")/assets" "$dir/assets"

out=$(timeout 120 "$dir/orvane" --windowed --frames 30 --shot "$dir/s.png" </dev/null 2>&1); rc=$?
[ $rc -eq 0 ] || fail "exited $rc: $out"
printf '%s\n' "$out" | grep -qx "screenshot: $dir/s.png" || fail "no screenshot line: $out"
printf '%s\n' "$out" | grep -q '^GPU timestamps: ' || fail "no timestamps line"
printf '%s\n' "$out" | grep -q '^Memory heap 0: ' || fail "no memory heap line"
[ -s "$dir/s.png" ] || fail "no PNG written"

python3 - "$dir/s.png" <<'PY' || fail "pixels"
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
at, idat = 8, b''
while at < len(data):
    length, kind = struct.unpack('>I4s', data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    assert zlib.crc32(kind + body) == struct.unpack('>I', data[at + 8 + length:at + 12 + length])[0], 'crc'
    if kind == b'IHDR':
        width, height = struct.unpack('>II', body[:8])
    if kind == b'IDAT':
        idat += body
    at += 12 + length
raw = zlib.decompress(idat)
stride = width * 3 + 1
def pixel(x, y):
    o = y * stride + 1 + x * 3
    return tuple(raw[o:o + 3])
# Linear (0.85, 0.42, 0.12) in an sRGB swapchain is (237, 173, 97).
centre = pixel(width // 2, height // 2)
want = (237, 173, 97)
assert all(abs(a - b) <= 3 for a, b in zip(centre, want)), f'centre {centre}, want {want}'
corner = pixel(5, 5)
assert corner == (0, 0, 0), f'corner {corner}'
PY
exit 0
