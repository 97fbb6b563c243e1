#!/usr/bin/env bash
# The layer check over the source tree, and over a small tree that breaks
# each rule once, so the check is known to catch what it is for.
# $1: the source folder.
set -uo pipefail
root=$1
fail() { echo "FAIL: $*"; exit 1; }
bash "$root/tools/check_layers.sh" "$root" || fail "the source tree breaks a layer rule"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{app,core,platform/gfx,world,net,game}
echo '#include "core/tuning.h"' >"$tree/app/app.cpp"
echo '#include "platform/gfx/window.h"' >"$tree/platform/gfx/window.cpp"
echo '#include "world/cell_grid.h"' >"$tree/game/fine.cpp"
out=$(bash "$root/tools/check_layers.sh" "$tree") || fail "a tree that keeps the rules fails: $out"
echo '#include "app/app.h"' >"$tree/world/a.cpp"
echo '  #  include <GLFW/glfw3.h>' >"$tree/net/b.cpp"
echo '#include "game/game.h"' >"$tree/core/c.h"
echo '#include "platform/gfx/window.h"' >"$tree/platform/d.cpp"
out=$(bash "$root/tools/check_layers.sh" "$tree"); rc=$?
[ $rc -ne 0 ] || fail "broken rules pass"
for want in "world/ includes from app/" "world/a.cpp:1:" "net/ includes a window, Vulkan" "net/b.cpp:1:" \
            "core/ includes ours from outside" "core/c.h:1:" "platform/ includes ours from outside" \
            "platform/d.cpp:1:"; do
  grep -qF "$want" <<<"$out" || fail "not reported: $want in: $out"
done
grep <<<"$out" -qF "app/app.cpp" && fail "app/ may include what it likes: $out"
grep <<<"$out" -qF "game/fine.cpp" && fail "game/ may include world/: $out"
echo "layer checks passed"
