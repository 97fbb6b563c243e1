#!/usr/bin/env bash
# Installs every Debian 12 package the game, its tests and its benchmarks need.
# Safe to run again: only what is missing is installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  libvulkan-dev vulkan-validationlayers mesa-vulkan-drivers glslc vulkan-tools
  libglfw3-dev libx11-dev libxcb1-dev libxrandr-dev libenet-dev libstb-dev libglm-dev libcurl4-openssl-dev libssl-dev openssl zlib1g-dev python3
  libflac-dev libmpg123-dev libsdl2-dev fonts-dejavu-core sox libsox-fmt-mp3
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth x11-apps imagemagick iproute2 util-linux xdotool
  xplanet python3-ephem
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
