#!/usr/bin/env bash
# Builds and tests the ports beside x86-64 Linux: Windows x86-64 (MinGW-w64,
# against SDL2 and SDL2_image built here from Debian's source packages of the
# installed versions, tested under wine) and arm64 Linux (against Debian's arm64
# packages, tested under qemu-user). Unit tests run on SDL's dummy driver; the
# Windows kelvor.exe also goes through a few end-to-end tests on Xvfb. Everything
# built or cached stays in build/ports/. Exits non-zero on any failure.
#
#   scripts/test-ports.sh [windows] [arm64]      (both when none is named)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ports=$root/build/ports
jobs=$(nproc)
cd "$root"

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

# The end-to-end tests that mean something for kelvor.exe under wine are the
# suites named Portable... (each test says why it is in or out). A renamed
# test stays in or out with its suite, and a selection that matches nothing
# fails the run.
windows_e2e_tests='Portable*'
check_windows_e2e_selection() {
  if [ "$("$1" --gtest_list_tests --gtest_filter="$windows_e2e_tests" | grep -c '^  ')" -eq 0 ]; then
    echo "No end-to-end test matches $windows_e2e_tests" >&2
    return 1
  fi
}

# apt-get source needs a deb-src entry; one for the configured Debian mirror
# goes into a file of this script's own, only when no entry exists.
add_source_entries() {
  local lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
  if grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' "${lists[@]}"; then return; fi
  local stanzas
  stanzas=$(awk 'BEGIN { RS = ""; ORS = "\n\n" }
                 /(^|\n)Types:[^\n]*deb/ && /(^|\n)URIs:[^\n]*\/debian\/?([ \n]|$)/ {
                   sub(/(^|\n)Types:[^\n]*/, "Types: deb-src"); print }' \
              /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  if [ -n "$stanzas" ]; then
    printf '%s' "$stanzas" | "${sudo[@]}" tee /etc/apt/sources.list.d/kelvor-src.sources >/dev/null
  else
    grep -hE '^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?[^[:space:]]+/debian/?[[:space:]]' \
        /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | sed 's/^deb/deb-src/' |
      "${sudo[@]}" tee /etc/apt/sources.list.d/kelvor-src.list >/dev/null
  fi
  "${sudo[@]}" apt-get update -qq
}

# Unpacks the source package of an installed -dev package's version into
# build/ports/src and prints its directory.
unpack_source() {
  local native package version directory
  # The host's own package: with arm64 beside it, the bare name means both.
  native="$1:$(dpkg --print-architecture)"
  package=$(dpkg-query -W -f='${source:Package}' "$native")
  version=$(dpkg-query -W -f='${source:Version}' "$native")
  directory="$ports/src/$package-${version%-*}"
  if [ ! -d "$directory" ]; then
    mkdir -p "$ports/src"
    (cd "$ports/src" && apt-get source -qq --download-only "$package=$version" >/dev/null 2>&1 &&
      dpkg-source -x "${package}_${version#*:}.dsc" "$directory" >/dev/null)
  fi
  echo "$directory"
}

# Configures, builds and installs one CMake project into the Windows prefix.
build_windows_library() {
  local name=$1 source=$2
  shift 2
  local log=$windows/$name.log
  {
    cmake -S "$source" -B "$windows/$name" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
      -DCMAKE_PREFIX_PATH="$windows/prefix" -DCMAKE_INSTALL_PREFIX="$windows/prefix" -DCMAKE_BUILD_TYPE=Release "$@" &&
      cmake --build "$windows/$name" -j "$jobs" && cmake --install "$windows/$name"
  } >"$log" 2>&1 || { tail -n 40 "$log"; echo "Building $name failed: see $log" >&2; return 1; }
}

test_windows() {
  echo "== Windows x86-64: SDL2, SDL2_image and GoogleTest with MinGW-w64"
  windows=$ports/windows
  mkdir -p "$windows"
  add_source_entries
  local sdl image stamp
  sdl=$(unpack_source libsdl2-dev)
  image=$(unpack_source libsdl2-image-dev)
  stamp="$windows/prefix/.built-$(basename "$sdl")-$(basename "$image")"
  if [ ! -e "$stamp" ]; then
    rm -rf "$windows/prefix"
    build_windows_library sdl2 "$sdl" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
    # Built-in decoders only (stb_image for PNG and JPEG, SDL_image's own BMP,
    # miniz for saving PNG): nothing else to cross-build. "Vendored" here only
    # keeps the installed CMake files from asking for a libpng and libjpeg that
    # it does not use.
    build_windows_library sdl2-image "$image" -DBUILD_SHARED_LIBS=OFF -DSDL2IMAGE_BACKEND_STB=ON \
      -DSDL2IMAGE_VENDORED=ON -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_TIF=OFF \
      -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF
    build_windows_library googletest /usr/src/googletest -DBUILD_GMOCK=OFF
    touch "$stamp"
  fi

  echo "== Windows x86-64: kelvor.exe and the unit tests"
  cmake -S . -B "$windows/kelvor" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$windows/prefix" -DCMAKE_BUILD_TYPE=Release -DKELVOR_WERROR=ON >/dev/null
  cmake --build "$windows/kelvor" -j "$jobs" --target kelvor kelvor-unit-tests >/dev/null

  # Wine's settings live in the build folder, and its dialogs for missing
  # .NET and HTML engines stay away.
  export WINEPREFIX="$windows/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [ -e "$WINEPREFIX/system.reg" ] || { wineboot --init >/dev/null 2>&1; wineserver --wait; }

  echo "== Windows x86-64: unit tests under wine"
  (cd "$windows/kelvor/tests" && SDL_VIDEODRIVER=dummy wine ./kelvor-unit-tests.exe --gtest_brief=1)
  # Wine's desktop process keeps the display of the program that started it:
  # the one started with no display must be gone before any window can open.
  wineserver --wait

  echo "== Windows x86-64: kelvor.exe under wine on Xvfb"
  cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DKELVOR_WERROR=ON >/dev/null
  cmake --build build/test -j "$jobs" --target kelvor-e2e-tests >/dev/null
  # Names reach wine as UTF-8 bytes only in a UTF-8 locale.
  cat >"$windows/kelvor-wine" <<WRAPPER
#!/bin/sh
export LC_ALL=C.UTF-8
exec wine "$windows/kelvor/viewer/kelvor.exe" "\$@"
WRAPPER
  chmod +x "$windows/kelvor-wine"
  check_windows_e2e_selection build/test/tests/kelvor-e2e-tests
  KELVOR_E2E_BINARY="$windows/kelvor-wine" build/test/tests/kelvor-e2e-tests --gtest_brief=1 \
    --gtest_filter="$windows_e2e_tests"
  wineserver --kill
}

test_arm64() {
  echo "== arm64 Linux: kelvor and the unit tests"
  local arm64=$ports/arm64
  cmake -S . -B "$arm64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKELVOR_WERROR=ON >/dev/null
  cmake --build "$arm64" -j "$jobs" --target kelvor kelvor-unit-tests >/dev/null
  echo "== arm64 Linux: unit tests under qemu-user"
  (cd "$arm64/tests" && SDL_VIDEODRIVER=dummy qemu-aarch64 ./kelvor-unit-tests --gtest_brief=1)
}

scripts/install-deps.sh ports
[ $# -gt 0 ] || set -- windows arm64
for port in "$@"; do
  case $port in
    windows) test_windows ;;
    arm64) test_arm64 ;;
    *) echo "Unknown port: $port (windows or arm64)" >&2; exit 2 ;;
  esac
done
