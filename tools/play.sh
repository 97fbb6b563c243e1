#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game. With a display the
# window opens; without one the game runs a few hundred frames under Xvfb and
# writes a screenshot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BUILD_DIR:-$root/build}
bash "$root/tools/setup.sh"
bash "$root/tools/build.sh"
game="$build/bin/orvane"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$game" "$@"
fi
shot="$build/bin/screenshots/headless.png"
mkdir -p "$(dirname "$shot")"
rm -f "$shot"
xvfb-run -a -s '-screen 0 1600x900x24' "$game" --windowed --solo --frames 300 --shot "$shot" "$@"
if [ -f "$shot" ]; then
  echo "no display: ran 300 frames under Xvfb; screenshot at $shot"
else
  echo "no display: ran 300 frames under Xvfb; no screenshot was written (see the log in $(dirname "$game"))"
fi
