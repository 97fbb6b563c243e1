#!/usr/bin/env bash
# The --export-minecart tool mode as a script would run it: the cart is
# written as SMC2 (360 vertices, 360 indices, 2 boxes, 1 group) and nothing
# is printed; no path gives 2 and no output; a path that can't be written
# gives 3 and one line on the error stream. $1: the built game.
set -uo pipefail
game=$1
fail() { echo "FAIL: $*"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

out=$("$game" --export-minecart "$dir/cart.smc" 2>&1); rc=$?
[ $rc -eq 0 ] || fail "export exited $rc: $out"
[ -z "$out" ] || fail "export printed: $out"
header=$(od -An -tx1 -N20 "$dir/cart.smc" | tr -d ' \n')
# "SMC2", then 360, 360, 2 and 1 as little-endian u32.
[ "$header" = "534d433268010000680100000200000001000000" ] || fail "header $header"
size=$(stat -c %s "$dir/cart.smc")
[ "$size" -eq $((20 + 360 * 36 + 360 * 4 + 2 * 44 + 24)) ] || fail "size $size"
[ ! -e "$dir/cart.smc.tmp" ] || fail "the temporary was left behind"

out=$("$game" --export-minecart 2>&1); rc=$?
[ $rc -eq 2 ] || fail "no path exited $rc"
[ -z "$out" ] || fail "no path printed: $out"

err=$("$game" --export-minecart "$dir/none/cart.smc" 2>&1 >/dev/null); rc=$?
[ $rc -eq 3 ] || fail "unwritable path exited $rc"
[ "$err" = "can't write $dir/none/cart.smc" ] || fail "unwritable path said: $err"
echo "export checks passed"
