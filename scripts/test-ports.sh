#!/usr/bin/env bash
# Builds and tests the ports beside x86-64 Linux: Windows x86-64 (MinGW-w64,
# against SDL2, SDL2_image, libtiff and libwebp built here from Debian's source
# packages of the installed versions, tested under wine), arm64 Linux (against
# Debian's arm64 packages, tested under qemu-user) and i386 Linux (against
# Debian's i386 packages, tested natively: an x86-64 kernel runs i386 programs,
# seccomp filters included). Unit tests run on SDL's dummy driver; the Windows
# kelvor.exe also goes through a few end-to-end tests on Xvfb, and the zip
# that `cpack` makes is unpacked into a fresh wine prefix and used there. The
# arm64 package must be labelled arm64 and pass lintian. Everything built or
# cached stays in build/ports/. Exits non-zero on any failure.
#
#   scripts/test-ports.sh [windows] [arm64] [i386]      (all when none is named)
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

# apt-get source needs a deb-src entry; one for each configured Debian
# mirror (the security archive included, where updated libraries come from)
# goes into a file of this script's own, only when no other entry exists.
add_source_entries() {
  local ours=/etc/apt/sources.list.d/kelvor-src
  local lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
  local others=()
  for list in "${lists[@]}"; do [ "${list%.*}" = "$ours" ] || others+=("$list"); done
  if grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' "${others[@]}"; then return; fi
  local sources=() stanzas extension=sources
  for list in "${others[@]}"; do [ "${list##*.}" = sources ] && [ -e "$list" ] && sources+=("$list"); done
  stanzas=$(awk 'BEGIN { RS = ""; ORS = "\n\n" }
                 /(^|\n)Types:[^\n]*deb/ && /(^|\n)URIs:[^\n]*\/debian(-security)?\/?([ \n]|$)/ {
                   sub(/(^|\n)Types:[^\n]*/, "Types: deb-src"); print }' \
              "${sources[@]}" /dev/null 2>/dev/null || true)
  if [ -z "$stanzas" ]; then
    extension=list
    stanzas=$(grep -hE '^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?[^[:space:]]+/debian(-security)?/?[[:space:]]' \
        "${others[@]}" 2>/dev/null | sed 's/^deb/deb-src/' || true)
  fi
  [ "$(cat "$ours.$extension" 2>/dev/null)" = "$stanzas" ] && return
  printf '%s\n' "$stanzas" | "${sudo[@]}" tee "$ours.$extension" >/dev/null
  "${sudo[@]}" apt-get update -qq
}

# Downloads and unpacks one version of a source package into a directory.
fetch_source() {
  (cd "$ports/src" && apt-get source -qq --download-only "$1=$2" >/dev/null 2>&1 &&
    dpkg-source -x "${1}_${2#*:}.dsc" "$3" >/dev/null 2>&1)
}

# Unpacks the source package of an installed -dev package's version into
# build/ports/src and prints its directory. When the mirror lacks that
# revision's source (a security update's, say), the newest other revision of
# the same upstream release does.
unpack_source() {
  local native package version directory other
  # The host's own package: with arm64 beside it, the bare name means both.
  native="$1:$(dpkg --print-architecture)"
  package=$(dpkg-query -W -f='${source:Package}' "$native")
  version=$(dpkg-query -W -f='${source:Version}' "$native")
  directory="$ports/src/$package-${version%-*}"
  if [ ! -d "$directory" ]; then
    mkdir -p "$ports/src"
    if ! fetch_source "$package" "$version" "$directory"; then
      for other in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV); do
        [ "${other%-*}" = "${version%-*}" ] && fetch_source "$package" "$other" "$directory" && break
      done
    fi
    [ -d "$directory" ] || { echo "No source package for $package $version" >&2; return 1; }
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
  local sdl image tiff webp stamp
  sdl=$(unpack_source libsdl2-dev)
  image=$(unpack_source libsdl2-image-dev)
  tiff=$(unpack_source libtiff-dev)
  webp=$(unpack_source libwebp-dev)
  stamp="$windows/prefix/.built-$(basename "$sdl")-$(basename "$image")-$(basename "$tiff")-$(basename "$webp")"
  if [ ! -e "$stamp" ]; then
    rm -rf "$windows/prefix"
    build_windows_library sdl2 "$sdl" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
    # stb_image for PNG and JPEG, SDL_image's own BMP, GIF and the rest, miniz
    # for saving PNG; libtiff and libwebp built by SDL_image itself from
    # external/, where its own releases carry them, here Debian's sources of
    # the installed versions. Its libtiff has none of the optional codecs
    # (zlib, JPEG, ZSTD, LZMA, WebP): TIFF files stored uncompressed, or
    # with LZW, PackBits or CCITT, open. "Vendored" also keeps the installed
    # CMake files from asking for a libpng and libjpeg that it does not use.
    mkdir -p "$image/external"
    ln -sfn "$tiff" "$image/external/libtiff"
    ln -sfn "$webp" "$image/external/libwebp"
    build_windows_library sdl2-image "$image" -DBUILD_SHARED_LIBS=OFF -DSDL2IMAGE_BACKEND_STB=ON \
      -DSDL2IMAGE_VENDORED=ON -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_TIF=ON \
      -DSDL2IMAGE_WEBP=ON -DWEBP_USE_THREAD=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF
    build_windows_library googletest /usr/src/googletest -DBUILD_GMOCK=OFF
    touch "$stamp"
  fi

  echo "== Windows x86-64: every target, and the zip"
  cmake -S . -B "$windows/kelvor" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$windows/prefix" -DCMAKE_BUILD_TYPE=Release -DKELVOR_WERROR=ON >/dev/null
  cmake --build "$windows/kelvor" -j "$jobs" >/dev/null
  (cd "$windows/kelvor" && rm -f ./*.zip && cpack >/dev/null)
  check_zip_contents "$windows/kelvor"/kelvor-*-windows-x86_64.zip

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

  echo "== Windows x86-64: the unzipped kelvor.exe in a fresh wine prefix"
  check_zip_in_fresh_prefix "$windows/kelvor"/kelvor-*-windows-x86_64.zip
}

# What the zip holds: one folder with the program, its window icon and the
# README and licence as CRLF text; a GUI program (no console window) with
# the icon and version resource, importing only DLLs that every Windows has.
check_zip_contents() {
  local zip=$1 folder listing imports headers
  folder=$(basename "$zip" .zip)
  listing=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
  [ "$listing" = "$(printf '%s\n' "$folder/LICENSE.txt" "$folder/README.txt" "$folder/kelvor.exe" \
    "$folder/kvrico32.png" | sort)" ] || { echo "The zip holds: $listing" >&2; return 1; }
  local unpacked=$windows/zip-contents
  rm -rf "$unpacked" && mkdir -p "$unpacked" && unzip -q "$zip" -d "$unpacked"
  local exe=$unpacked/$folder/kelvor.exe
  local source
  for source in README.md LICENSE; do
    cmp -s <(sed 's/$/\r/' "$root/$source") "$unpacked/$folder/${source%.md}.txt" ||
      { echo "${source%.md}.txt is not $source with CRLF line ends" >&2; return 1; }
  done
  headers=$(x86_64-w64-mingw32-objdump -p "$exe")
  grep -Eq '^Subsystem[[:space:]]+00000002' <<<"$headers" || { echo "kelvor.exe is not a GUI program" >&2; return 1; }
  imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]' |
    grep -vxE '(advapi32|gdi32|imm32|kernel32|msvcrt|ole32|oleaut32|setupapi|shell32|user32|version|winmm|shlwapi|windowscodecs)\.dll' || true)
  [ -z "$imports" ] || { echo "kelvor.exe needs DLLs that Windows lacks: $imports" >&2; return 1; }
  python3 - "$exe" <<'EOF_PY' || { echo "kelvor.exe lacks its icon or version resource" >&2; return 1; }
import sys
data = open(sys.argv[1], "rb").read()
wide = lambda s: s.encode("utf-16-le")
# The version block's key with the product version as its value, and a PNG
# image of the icon group.
sys.exit(0 if wide("ProductVersion\0") in data and wide("Kelvor 2") in data and b"\x89PNG" in data else 1)
EOF_PY
}

# Unzips into a fresh folder, starts kelvor.exe there on a PNG, an LZW TIFF
# and a lossless WebP made from the sample, in a wine prefix made for this
# run only, on a private Xvfb; presses S and Escape, and expects exit status 0
# and kelvor_out.png with the input's very pixels.
check_zip_in_fresh_prefix() {
  local zip=$1 run=$windows/zip-run display xvfb status
  rm -rf "$run" && mkdir -p "$run"
  unzip -q "$zip" -d "$run"
  local folder
  folder=$run/$(basename "$zip" .zip)
  exec 3>"$run/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 >"$run/xvfb.log" 2>&1 &
  xvfb=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$run/display" ] && break; sleep 0.1; done
  display=:$(head -n1 "$run/display")
  (
    export WINEPREFIX="$run/wine-prefix" DISPLAY=$display
    trap 'wineserver --kill 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
    wineboot --init >/dev/null 2>&1
    wineserver --wait
    convert "$root/assets/sample.png" -resize 120x80 "$run/base.png"
    convert "$run/base.png" "$folder/input.png"
    convert "$run/base.png" -compress lzw "$folder/input.tif"
    convert "$run/base.png" -define webp:lossless=true "$folder/input.webp"
    for name in input.png input.tif input.webp; do
      rm -f "$folder/kelvor_out.png"
      (cd "$folder" && LC_ALL=C.UTF-8 exec wine ./kelvor.exe "$name") >"$run/$name.log" 2>&1 &
      local pid=$! window=""
      for _ in $(seq 240); do
        window=$(xdotool search --onlyvisible --name '^Kelvor 2$' 2>/dev/null | head -n1 || true)
        [ -n "$window" ] && break
        kill -0 $pid 2>/dev/null || break
        sleep 0.25
      done
      [ -n "$window" ] || { echo "$name: no window: $(cat "$run/$name.log")" >&2; exit 1; }
      xdotool windowfocus --sync "$window" key s
      for _ in $(seq 120); do [ -e "$folder/kelvor_out.png" ] && break; sleep 0.25; done
      xdotool windowfocus --sync "$window" key Escape
      status=0
      wait $pid || status=$?
      [ "$status" -eq 0 ] || { echo "$name: exit status $status: $(cat "$run/$name.log")" >&2; exit 1; }
      [ "$(compare -metric AE "$run/base.png" "$folder/kelvor_out.png" null: 2>&1)" = 0 ] ||
        { echo "$name: kelvor_out.png differs from the input" >&2; exit 1; }
      echo "   $name opened and saved"
    done
  )
}

# Configures and builds the program, what its package holds and the unit
# tests for a Linux port in build/ports/NAME with the toolchain file
# cmake/toolchains/TOOLCHAIN.cmake. cpack then packages what is built, without
# building every other target first.
build_linux_port() {
  cmake -S . -B "$ports/$1" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$2.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKELVOR_WERROR=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
  cmake --build "$ports/$1" -j "$jobs" --target kelvor kelvor-documents kelvor-unit-tests >/dev/null
}

test_arm64() {
  echo "== arm64 Linux: kelvor and the unit tests"
  build_linux_port arm64 aarch64-linux-gnu
  echo "== arm64 Linux: unit tests under qemu-user"
  (cd "$ports/arm64/tests" && SDL_VIDEODRIVER=dummy qemu-aarch64 ./kelvor-unit-tests --gtest_brief=1)
  echo "== arm64 Linux: the package"
  check_package "$ports/arm64" arm64
}

# `cpack -G DEB` in build directory $1 makes one package labelled $2 that
# lintian passes without an error or a warning.
check_package() {
  local build=$1 architecture=$2 debs report
  rm -rf "$build/package"
  (cd "$build" && cpack -G DEB -B "$build/package" >"$build/cpack.log" 2>&1) ||
    { cat "$build/cpack.log"; echo "cpack failed" >&2; return 1; }
  debs=("$build"/package/kelvor_*_"$architecture".deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { ls "$build/package" >&2; echo "No kelvor_*_$architecture.deb" >&2; return 1; }
  [ "$(dpkg-deb -f "${debs[0]}" Architecture)" = "$architecture" ] || { echo "Not labelled $architecture" >&2; return 1; }
  report=$(lintian --allow-root "${debs[0]}" 2>&1 | grep -E '^[EW]: ' || true)
  [ -z "$report" ] || { echo "$report" >&2; echo "lintian finds errors or warnings" >&2; return 1; }
  echo "   $(basename "${debs[0]}"): lintian finds no error or warning"
}

test_i386() {
  echo "== i386 Linux: kelvor and the unit tests"
  build_linux_port i386 i686-linux-gnu
  local tests=$ports/i386/tests sandboxed
  echo "== i386 Linux: unit tests, natively"
  (cd "$tests" && SDL_VIDEODRIVER=dummy ./kelvor-unit-tests --gtest_brief=1)
  # The tests skip the sandbox's cases where it is missing: here it must run.
  sandboxed=$(cd "$tests" && SDL_VIDEODRIVER=dummy ./kelvor-unit-tests \
    --gtest_filter='*DecoderMisbehaviourTest*/TruncatesAFile:*/OpensASocket:*/StartsAProcess')
  echo "$sandboxed" | grep -qx '\[  PASSED  \] 3 tests\.' && ! echo "$sandboxed" | grep -q SKIPPED ||
    { echo "$sandboxed"; echo "The decoder's sandbox did not run on i386" >&2; return 1; }
  echo "   the decoder's sandbox holds on i386's system calls"
  echo "== i386 Linux: the package"
  check_package "$ports/i386" i386
}

scripts/install-deps.sh ports
[ $# -gt 0 ] || set -- windows arm64 i386
for port in "$@"; do
  case $port in
    windows) test_windows ;;
    arm64) test_arm64 ;;
    i386) test_i386 ;;
    *) echo "Unknown port: $port (windows, arm64 or i386)" >&2; exit 2 ;;
  esac
done
