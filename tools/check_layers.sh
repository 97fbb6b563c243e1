#!/usr/bin/env bash
# The folders are the layers: checks that no file includes from a layer
# above its own. Prints every include that breaks a rule and fails then.
#   - Nothing outside app/ (and its tests and benchmarks) includes from
#     app/: it is the shell on top.
#   - The rules, world and network layers (and core/, platform/) never
#     include the window, Vulkan or audio, so rules, world and network run
#     without a display. (Plain-data headers of other layers, such as a
#     vertex layout, are fine.)
#   - core/ includes nothing of ours but core/ and platform/; platform/
#     (outside platform/gfx/) nothing but platform/.
# $1: the source folder (default: this script's project).
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2
ours='app|core|platform|world|game|player|town|creatures|net|asset_formats|render|scene|ui|audio|update|shaders|tests|bench|fuzz'
headless='core platform world game player town creatures net'
broken=0

# The include lines of a folder's sources as "file:line:text"; platform/ is
# looked at without platform/gfx/ where a rule says so.
includes() {
  local exclude=()
  [ "${2:-}" = "no-gfx" ] && exclude=(--exclude-dir=gfx)
  grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${exclude[@]}" \
    --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' "$1" 2>/dev/null
}
report() {  # rule, offending lines
  [ -z "$2" ] && return
  echo "layers: $1:"
  printf '%s\n' "$2" | sed 's/^/  /'
  broken=1
}

for dir in $(ls -d */ | tr -d /); do
  [ "$dir" = app ] || [ "$dir" = tests ] || [ "$dir" = bench ] || [ "$dir" = build ] && continue
  case "$dir" in build*) continue ;; esac
  report "$dir/ includes from app/" "$(includes "$dir" | grep -E '[<"]app/')"
done
for dir in $headless; do
  mode=""
  [ "$dir" = platform ] && mode=no-gfx
  report "$dir/ includes a window, Vulkan or audio header" \
    "$(includes "$dir" $mode | grep -E '[<"](audio|platform/gfx)/|<(vulkan|GLFW)/')"
done
report "core/ includes ours from outside core/ and platform/" \
  "$(includes core | grep -E "\"($ours)/" | grep -vE '"(core|platform)/')"
report "platform/ includes ours from outside platform/" \
  "$(includes platform no-gfx | grep -E "\"($ours)/" | grep -vE '"platform/' ; includes platform no-gfx | grep -E '"platform/gfx/')"

[ $broken -eq 0 ] && echo "layers: every folder includes only from its own layer and below"
exit $broken
