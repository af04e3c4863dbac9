#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that are missing, for running ("run"),
# also for building and running every test ("test"), or also for building and
# testing the Windows and arm64 ports ("ports"). Safe to run again.
set -euo pipefail
mode=${1:-run}

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

packages=(cmake make g++ pkg-config libsdl2-dev libsdl2-image-dev libseccomp-dev zlib1g-dev)
if [ "$mode" = test ] || [ "$mode" = ports ]; then
  packages+=(libgtest-dev xvfb xdotool x11-utils xfonts-base imagemagick python3 libgl1-mesa-dri libegl-mesa0
    clang libclang-rt-dev valgrind desktop-file-utils dpkg-dev file debootstrap xtrace libpng-dev pngcheck)
fi
if [ "$mode" = ports ]; then
  # MinGW-w64 and wine for Windows (dpkg-dev, already above, unpacks SDL's
  # source packages); the arm64 cross compiler, qemu-user and arm64 libraries
  # (multiarch); zlib for the PNG encoder and libpng for its tests.
  packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 g++-aarch64-linux-gnu qemu-user
    libsdl2-dev:arm64 libsdl2-image-dev:arm64 libseccomp-dev:arm64 libgtest-dev:arm64
    zlib1g-dev:arm64 libpng-dev:arm64)
  dpkg --print-foreign-architectures | grep -qx arm64 || "${sudo[@]}" dpkg --add-architecture arm64
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
