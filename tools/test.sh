#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Tests labelled "gpu"
# open a window or a Vulkan device and run under Xvfb on Mesa's lavapipe.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BUILD_DIR:-$root/build}
bash "$root/tools/setup.sh"
bash "$root/tools/build.sh"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --label-exclude gpu
xvfb-run -a -s '-screen 0 1280x720x24' ctest --output-on-failure --parallel 4 --label-regex gpu
# The message handlers under libFuzzer with ASan+UBSan, bounded in time.
bash "$root/tools/fuzz.sh"
# The tests under ASan+UBSan (with leaks) and ThreadSanitizer.
bash "$root/tools/sanitize.sh"
