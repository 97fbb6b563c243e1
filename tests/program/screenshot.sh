#!/usr/bin/env bash
# The --shot capture of a short run: the PNG holds what was drawn. The title
# page stands in its panel over the town's sky, with the accent bar
# along the panel's top, the MULTIPLAYER group's background and stripe, and
# PLAY SOLO focused in the accent colour; a standard PNG decoder must find
# each where the layout puts it, red and blue in their places.
# $1: the built game. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$1
source "$(dirname "$0")/../support/program_folder.sh"
program_test

out=$(timeout 120 "$dir/orvane" --windowed --frames 30 --shot "$dir/s.png" </dev/null 2>&1); rc=$?
[ $rc -eq 0 ] || fail "exited $rc: $out"
grep -qx "screenshot: $dir/s.png" <<<"$out" || fail "no screenshot line: $out"
grep -q '^GPU timestamps: ' <<<"$out" || fail "no timestamps line"
grep -q '^Memory heap 0: ' <<<"$out" || fail "no memory heap line"
[ -s "$dir/s.png" ] || fail "no PNG written"

PYTHONPATH="$(dirname "$0")/../support" python3 - "$dir/s.png" <<'PY' || fail "pixels"
import sys
from png_pixels import read_png
width, height, pixel = read_png(sys.argv[1])
def srgb(c):
    v = c * 12.92 if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055
    return round(v * 255)
def expect(name, x, y, linear, tol=3):
    got = pixel(int(x), int(y))
    want = tuple(srgb(c) for c in linear)
    assert all(abs(a - b) <= tol for a, b in zip(got, want)), f'{name} at ({x}, {y}): {got}, want {want}'
# The main page's layout for this framebuffer: seven rows (the game adds
# COLOUR), one group, QUIT's gap of 34 above it, and the
# header tall enough for the status line (the title page's tagline).
s = max(round(height / 720 * 0.9 * 2) * 0.5, 1)
head = 116
rowH = min(max((height - 16 * s - head * s - 46 * s - 48 * s - 34 * s) / 7, 24 * s), 40 * s)
panelW, panelH = 440 * s, 7 * rowH + (head + 48 + 46 + 34) * s
panelX, panelY = (width - panelW) / 2, max(8 * s, (height - panelH) / 2)
accent = (1.0, 0.55, 0.1)
corner = pixel(5, 5)
assert corner != (0, 0, 0), f'corner {corner}: no sky behind the menus'
expect('panel', panelX + 5 * s, panelY + 60 * s, (0.01, 0.012, 0.012))
expect('accent bar', panelX + panelW / 2, panelY + 1 * s, tuple(c * 0.6 for c in accent))
groupTop = panelY + head * s + rowH + 12 * s - (rowH - 14 * s) / 2
expect('group', panelX + 400 * s, groupTop + 8 * s, (0.03, 0.033, 0.033))
expect('group stripe', panelX + 10.5 * s, groupTop + 40 * s, tuple(c * 0.45 for c in accent))
# PLAY SOLO, focused: some of its glyphs' pixels are the accent itself.
rowY = panelY + head * s
want = tuple(srgb(c) for c in accent)
hits = sum(1 for y in range(int(rowY - 6 * s), int(rowY + 20 * s)) for x in range(int(panelX + 30 * s), int(panelX + 150 * s))
           if all(abs(a - b) <= 6 for a, b in zip(pixel(x, y), want)))
assert hits >= 20, f'PLAY SOLO in the accent colour: {hits} pixels'
PY
exit 0
