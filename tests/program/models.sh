#!/usr/bin/env bash
# The shipped models as a player's run loads them: the two tools and all 22
# props from the program folder; a broken prop is reported and drawn in
# boxes, a missing one is skipped silently, and a broken tool falls back to
# boxes with its own line. $1: the built game. Runs under Xvfb.
set -uo pipefail
game=$(readlink -f "$1")
fail() { echo "FAIL: $*"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$game" "$dir/orvane"
ln -s "$(dirname "$game")/shaders" "$dir/shaders"
cp -r "$(dirname "$game")/assets" "$dir/assets"
run() { timeout 120 "$dir/orvane" --windowed --frames 3 "$@" </dev/null 2>&1; }

out=$(run); rc=$?
[ $rc -eq 0 ] || fail "run exited $rc: $out"
grep -qx 'props: 22 of 22 models' <<<"$out" || fail "no 22 of 22: $(grep <<<"$out" props)"
grep <<<"$out" -Eq '^models/knife\.smc: [0-9]+ vertices, [0-9]+ triangles, 1 groups$' || fail "knife line"
grep <<<"$out" -Eq '^models/pickaxe\.smc: [0-9]+ vertices, [0-9]+ triangles, 1 groups$' || fail "pickaxe line"

# In a world the tool's material is loaded once for the town's tier; the
# shipped materials load without a word, a damaged one is reported once.
out=$(run --solo --save "$dir/w.sav" --pickaxe 2 --frames 20); rc=$?
[ $rc -eq 0 ] || fail "solo run exited $rc: $out"
grep <<<"$out" -q '^materials/' && fail "material complaint: $(grep <<<"$out" '^materials/')"
printf 'MAT1' > "$dir/assets/materials/tool_pickaxe_2.mat"
out=$(run --solo --save "$dir/w2.sav" --pickaxe 2 --frames 20); rc=$?
[ "$(grep <<<"$out" -c '^materials/tool_pickaxe_2.mat: ')" -eq 1 ] ||
  fail "damaged material not reported once: $(grep <<<"$out" '^materials/')"

printf 'SMC9' > "$dir/assets/models/props/axe.smc"
rm "$dir/assets/models/props/saw.smc"
printf 'SMC1\0\0\0\0' > "$dir/assets/models/pickaxe.smc"
# A knife with nothing above its grip: three vertices at y = 0.
{ printf 'SMC1\x03\0\0\0\x03\0\0\0\0\0\0\0'; head -c 108 /dev/zero; printf '\0\0\0\0\x01\0\0\0\x02\0\0\0'; } \
  > "$dir/assets/models/knife.smc"
out=$(run); rc=$?
[ $rc -eq 0 ] || fail "run with broken models exited $rc"
grep -qx 'props: 20 of 22 models' <<<"$out" || fail "broken props: $(grep <<<"$out" props)"
grep -qx 'models/props/axe.smc: not an SMC1/SMC2 file (drawn in boxes)' <<<"$out" || fail "no line for the broken axe"
grep -qx 'models/props/saw.smc: missing (drawn in boxes)' <<<"$out" || fail "the missing saw was not named"
grep -qx 'models/pickaxe.smc: truncated header (the tool is drawn in boxes)' <<<"$out" || fail "no line for the broken pickaxe"
grep <<<"$out" -qx 'models/knife.smc: nothing above its grip along +Y (the tool is drawn in boxes)' ||
  fail "no line for the flat knife"
echo "model checks passed"
