#!/usr/bin/env bash
# The developer's animal scenes in a solo world: --animals logs the wild
# herds as the world starts and draws the penned alpacas, the led guanaco
# and the herds on the steppe; --whim hitches two guanacos to the whim.
# $1: the built game. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$1
fail() { echo "FAIL: $*"; exit 1; }

dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
source "$(dirname "$0")/../support/program_folder.sh"
program_folder "$dir/a"
program_folder "$dir/w"

timeout 240 "$dir/a/orvane" --windowed --solo --animals --frames 300 --shot "$dir/a.png" </dev/null >"$dir/a.out" 2>&1 &
pid=$!
# The herds are logged as the world starts, one line each.
wait_for '^wild herd 3 round (' "$dir/a.out" "$pid" || fail "no wild herds logged: $(cat "$dir/a.out")"
for herd in 1 2 3; do
  grep -Eq "^wild herd $herd round \(-?[0-9]+, -?[0-9]+\)$" "$dir/a.out" || fail "no line for wild herd $herd"
done
wait "$pid"; rc=$?
pid=
[ $rc -eq 0 ] || fail "--animals exited $rc: $(cat "$dir/a.out")"
grep -q "^screenshot: $dir/a.png" "$dir/a.out" || fail "no screenshot of the animals"
[ -s "$dir/a.png" ] || fail "no PNG of the animals"

out=$(timeout 240 "$dir/w/orvane" --windowed --solo --whim --frames 40 --pos 6.5,0.05,9.5 --look -0.35,-0.3 \
  --shot "$dir/w.png" </dev/null 2>&1); rc=$?
[ $rc -eq 0 ] || fail "--whim exited $rc: $out"
grep -q "^screenshot: $dir/w.png" <<<"$out" || fail "no screenshot of the whim: $out"
[ -s "$dir/w.png" ] || fail "no PNG of the whim"
exit 0
