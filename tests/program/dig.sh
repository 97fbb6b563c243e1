#!/usr/bin/env bash
# --goto-ore and --dig: a new solo world of seed 7; the player is put at the
# nearest coal face and digs as if the button were held. The save then holds
# changed cells, the pack holds coal, nothing was refused, and the screenshot
# is written.
# $1: the built game. Runs under Xvfb (the test runner provides DISPLAY).
set -uo pipefail
game=$1
source "$(dirname "$0")/../support/program_folder.sh"
program_test

# The digging goes on in game time, which a frame moves on by its own length
# (at most 0.1 s): the faster the frames, the more of them it takes. 400
# frames of about 40 ms dig some 25 cells.
out=$(timeout 280 "$dir/orvane" --windowed --solo --seed 7 --goto-ore coal --dig --frames 400 \
      --save "$dir/w.sav" --shot "$dir/dig.png" </dev/null 2>&1); rc=$?
[ $rc -eq 0 ] || fail "exited $rc: $out"
grep -q '^--goto-ore: at .* facing the ore at ' <<<"$out" || fail "no ore face found: $out"
grep <<<"$out" -q 'refused' && fail "a request was refused: $out"
[ -s "$dir/dig.png" ] || fail "no screenshot"
[ -s "$dir/w.sav" ] || fail "no save"

# The save: the changed-cell count after the header, and the coal in the pack
# of the one remembered player, whose record ends the file.
read -r changed coal < <(python3 - "$dir/w.sav" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:4] == b'OVNS'
at = 4 + 4 + 8 + 4
name = struct.unpack_from('<H', data, at)[0]
at += 2 + name + 4 + 1
changed = struct.unpack_from('<I', data, at)[0]
coal = struct.unpack_from('<H', data, len(data) - 28 + 2)[0]
print(changed, coal)
PY
) || fail "could not read the save"
[ "$changed" -gt 10 ] || fail "only $changed changed cells"
[ "$coal" -gt 0 ] || fail "no coal in the pack"
echo "dug $changed cells, $coal coal in the pack"
