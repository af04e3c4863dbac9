#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that are missing, for running ("run") or
# also for building and running every test ("test"). Safe to run again.
set -euo pipefail

packages=(cmake make g++ pkg-config libsdl2-dev libsdl2-image-dev libseccomp-dev)
if [ "${1:-run}" = test ]; then
  packages+=(libgtest-dev xvfb xdotool x11-utils xfonts-base imagemagick python3 libgl1-mesa-dri libegl-mesa0
    clang libclang-rt-dev valgrind desktop-file-utils dpkg-dev file debootstrap xtrace zlib1g-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
