#!/usr/bin/env bash
# The interface font missing or damaged: start-up says so in one "font: "
# line and the game runs on, drawing its panels without text.
# $1: the built game. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$(readlink -f "$1")
bin=$(dirname "$game")
fail() { echo "FAIL: $*"; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

run() {  # $1: folder of the copy, $2: the font line the log must hold (a pattern)
  local copy=$1 want=$2
  out=$(timeout 120 "$copy/orvane" --windowed --frames 20 --shot "$copy/s.png" </dev/null 2>&1); rc=$?
  [ $rc -eq 0 ] || fail "exited $rc: $out"
  grep <<<"$out" -qxE "$want" || fail "no line '$want' in: $out"
  [ "$(grep <<<"$out" -c '^font: ')" -eq 1 ] || fail "not one font line: $out"
  grep -q '^closed cleanly after 20 frames' <<<"$out" || fail "did not run on: $out"
  [ -s "$copy/s.png" ] || fail "no frame written"
}

# A font file cut short.
mkdir -p "$dir/cut/assets/fonts"
cp "$game" "$dir/cut/orvane"
ln -s "$bin/shaders" "$dir/cut/shaders"
for entry in "$bin"/assets/*; do
  [ "$(basename "$entry")" = fonts ] || ln -s "$entry" "$dir/cut/assets/"
done
head -c 4000 "$bin/assets/fonts/ui_fallback.ttf" >"$dir/cut/assets/fonts/ui_fallback.ttf"
run "$dir/cut" "font: $dir/cut/assets/fonts/ui_fallback.ttf: not a TrueType / OpenType font"

# A file of text where the font should be.
echo "not a font at all" >"$dir/cut/assets/fonts/ui_fallback.ttf"
run "$dir/cut" "font: $dir/cut/assets/fonts/ui_fallback.ttf: not a TrueType / OpenType font"
# No font beside the program: the development copy is tried, and named.
rm "$dir/cut/assets/fonts/ui_fallback.ttf"
run "$dir/cut" "font: cannot open .*/fonts/ui_fallback.ttf"
exit 0
