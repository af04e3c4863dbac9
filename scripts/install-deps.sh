#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that are missing, for running ("run"),
# also for building and running every test ("test"), or also for building and
# testing the Windows and arm64 ports ("ports"). Safe to run again.
set -euo pipefail
mode=${1:-run}

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

packages=(cmake make g++ pkg-config libsdl2-dev libsdl2-image-dev libseccomp-dev zlib1g-dev libexif-dev libjpeg-dev
  libtiff-dev)
if [ "$mode" = test ] || [ "$mode" = ports ]; then
  packages+=(libgtest-dev xvfb xdotool x11-utils xfonts-base imagemagick python3 libgl1-mesa-dri libegl-mesa0
    clang libclang-rt-dev valgrind desktop-file-utils dpkg-dev file debootstrap xtrace libpng-dev pngcheck openbox
    lintian man-db libx11-dev libxdamage-dev)
fi
if [ "$mode" = ports ]; then
  # MinGW-w64, its zlib and wine for Windows (dpkg-dev, already above, unpacks
  # the source packages of SDL and the image libraries); the arm64 and i386
  # cross compilers, qemu-user for arm64, and the libraries of both
  # (multiarch; i386 programs run natively on an x86-64 kernel): zlib for the
  # PNG encoder and libpng for its tests; libexif, libjpeg and libtiff for
  # reading orientation tags, CMYK and straight alpha.
  packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 unzip g++-aarch64-linux-gnu qemu-user
    g++-i686-linux-gnu)
  for arch in arm64 i386; do
    packages+=(libsdl2-dev:$arch libsdl2-image-dev:$arch libseccomp-dev:$arch libgtest-dev:$arch
      zlib1g-dev:$arch libpng-dev:$arch libexif-dev:$arch libjpeg-dev:$arch libtiff-dev:$arch)
    dpkg --print-foreign-architectures | grep -qx $arch || "${sudo[@]}" dpkg --add-architecture $arch
  done
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
