#!/usr/bin/env bash
# Checks what a user gets from the build in $1 (default build/test):
#  1. `cmake --install` into a staging directory: exactly the expected files,
#     a manual page that man formats without a warning, a desktop entry that
#     desktop-file-validate accepts and that registers the program for every
#     image type it lists;
#  2. the installed program opens the sample, and a file of each of those
#     types, under a private Xvfb, and exits 0 on Escape; its window's class
#     is the entry's StartupWMClass;
#  3. `cpack -G DEB`: the package holds the same files, depends on the
#     SDL2 and SDL2_image libraries, and lintian reports no error or warning;
#  4. the package installed with apt-get into a fresh minimal Debian root
#     (debootstrap, thrown away afterwards): apt pulls in SDL2, SDL2_image
#     and what they need, every other dependency is already part of a bare
#     Debian, and the program installed there opens the sample.
# The fresh root is the only honest stand-in for a fresh machine: this one
# has every library already. It is a plain directory (no mounts, no services
# started in it), so removing it leaves the machine as it was.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/test}" && pwd)
work=$build/install-test
stage=$work/stage
fresh=$work/fresh-root

fail() { echo "FAIL: $*" >&2; exit 1; }
# The fresh root needs root, through sudo when not root (as for apt-get).
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)

xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ -d "$fresh" ]; then "${as_root[@]}" rm -rf "$fresh"; fi
}
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work"

# ------------------------------------------------------------ staging tree
echo "-- cmake --install into a staging directory"
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
entry=$stage/usr/share/applications/kelvor.desktop

icon_sizes="16 24 32 48 64 128 256"
expected=$( (
  echo "755 usr/bin/kelvor"
  echo "644 usr/share/applications/kelvor.desktop"
  echo "644 usr/share/doc/kelvor/README.md"
  echo "644 usr/share/doc/kelvor/changelog.gz"
  echo "644 usr/share/doc/kelvor/copyright"
  for size in $icon_sizes; do echo "644 usr/share/icons/hicolor/${size}x${size}/apps/kelvor.png"; done
  echo "644 usr/share/icons/hicolor/scalable/apps/kelvor.svg"
  echo "644 usr/share/man/man1/kelvor.1.gz"
) | sort -k2)
installed=$(cd "$stage" && find . -type f -printf '%m %P\n' | sort -k2)
[ "$installed" = "$expected" ] || fail "installed tree differs:"$'\n'"$installed"
[ -z "$(find "$stage" ! -type f ! -type d)" ] || fail "the installed tree holds links or special files"
# Nothing in the installed program points back into the build tree.
if readelf -d "$stage/usr/bin/kelvor" | grep -Eq 'RPATH|RUNPATH'; then fail "the installed kelvor has a library path"; fi
cmp "$entry" "$root/assets/kelvor.desktop" || fail "the installed desktop entry is not assets/kelvor.desktop"
for size in $icon_sizes; do
  icon=$stage/usr/share/icons/hicolor/${size}x${size}/apps/kelvor.png
  [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] || fail "$icon is not a ${size}x${size} PNG"
done
[ "$(identify -format '%m' "$stage/usr/share/icons/hicolor/scalable/apps/kelvor.svg")" = SVG ] ||
  fail "the scalable icon is not an SVG"

echo "-- man -l on the installed manual page"
page=$stage/usr/share/man/man1/kelvor.1.gz
report=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l --warnings -E UTF-8 "$page" 2>&1 >"$work/kelvor.1.txt") ||
  fail "man: $report"
[ -z "$report" ] || fail "man warns: $report"
for heading in NAME SYNOPSIS DESCRIPTION KEYS FILES LIMITS "EXIT STATUS" ENVIRONMENT; do
  grep -qx "$heading" "$work/kelvor.1.txt" || fail "the manual page has no $heading section"
done
for word in kvrico32.png kelvor_out.png kelvor_out.bmp DISPLAY SDL_VIDEODRIVER "2304 MiB" "10 s"; do
  grep -qF "$word" "$work/kelvor.1.txt" || fail "the manual page does not mention $word"
done

echo "-- desktop-file-validate"
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate warns: $report"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Name)" = "Kelvor 2" ] || fail "Name is '$(key Name)'"
[ "$(key Exec)" = "kelvor %f" ] || fail "Exec is '$(key Exec)'"
[ "$(key Terminal)" = false ] || fail "Terminal is '$(key Terminal)'"
[ "$(key Categories)" = "Graphics;Viewer;" ] || fail "Categories is '$(key Categories)'"
[ "$(key Icon)" = kelvor ] || fail "Icon is '$(key Icon)'"
[ "$(key NoDisplay)" = true ] || fail "NoDisplay is '$(key NoDisplay)'"
wm_class=$(key StartupWMClass)
[ -n "$wm_class" ] || fail "the entry has no StartupWMClass"
IFS=';' read -r -a mime_types <<<"$(key MimeType)"
[ ${#mime_types[@]} -gt 0 ] || fail "the entry lists no MimeType"
# What a file manager reads for "Open with": the cache that Debian's
# desktop-file-utils rebuilds whenever a package adds an entry.
cp -r "$stage/usr/share/applications" "$work/applications"
update-desktop-database "$work/applications"
for type in "${mime_types[@]}"; do
  grep -qx "$type=kelvor.desktop;" "$work/applications/mimeinfo.cache" || fail "$type does not offer kelvor.desktop"
done

# ---------------------------------------------------- the program in a window
display_log=$work/xvfb.log
exec 3>"$work/xvfb.display"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x1024x24 >"$display_log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/xvfb.display" ] && break; sleep 0.1; done
[ -s "$work/xvfb.display" ] || fail "Xvfb did not start: $(cat "$display_log")"
display=:$(head -n1 "$work/xvfb.display")

# Runs COMMAND... (which ends in an exec of kelvor, so that it keeps the pid)
# in DIR on the private display, waits up to 20 s for its main window, focuses
# it, presses Escape and expects exit status 0 within 30 s. Only one program
# runs on the display at a time, so the window is found by its title.
open_and_quit() {
  local dir=$1 label=$2 window="" seen="" status=0
  shift 2
  (cd "$dir" && exec env DISPLAY="$display" "$@") >"$dir/.stdout" 2>"$dir/.stderr" &
  local pid=$!
  # SDL replaces its first window during start-up: wait for one that stays.
  for _ in $(seq 80); do
    window=$(DISPLAY=$display xdotool search --onlyvisible --name '^Kelvor 2$' 2>/dev/null | head -n1 || true)
    if [ -n "$window" ] && [ "$window" = "$seen" ]; then break; fi
    seen=$window
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
  done
  if [ -z "$window" ] || [ "$window" != "$seen" ]; then
    # SIGKILL: SDL turns SIGTERM into a quit event, which a message box ignores.
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" || true
    fail "$label: no window (stderr: $(cat "$dir/.stderr"))"
  fi
  # WM_CLASS holds the instance and then the class: docks match the class.
  if [ "$check_class" = yes ]; then
    local class
    class=$(DISPLAY=$display xprop -id "$window" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
    [ "$class" = "$wm_class" ] || fail "$label: the window's class is '$class', the entry's StartupWMClass '$wm_class'"
  fi
  DISPLAY=$display xdotool windowfocus --sync "$window" key Escape
  for _ in $(seq 120); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
  done
  kill -KILL "$pid" 2>/dev/null && fail "$label: still running 30 s after Escape"
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "$label: exit status $status after Escape (stderr: $(cat "$dir/.stderr"))"
}

echo "-- the installed kelvor opens the sample and every listed image type"
check_class=yes
run=$work/run
mkdir -p "$run"
cp "$root/assets/sample.png" "$run/"
open_and_quit "$run" "sample.png" "$stage/usr/bin/kelvor" sample.png
left=$(cd "$run" && ls -A | grep -vxE 'sample\.png|\.stdout|\.stderr' || true)
[ -z "$left" ] || fail "opening and closing the sample left files behind: $left"

# One small file per type the entry offers; a type with no way to make a
# file here fails, so the entry lists only what is shown to open.
convert "$root/assets/sample.png" -resize 120x80 "$run/base.png"
make_file() {
  case $1 in
    image/png) cp "$run/base.png" "$run/input.png"; echo input.png ;;
    image/svg+xml)
      printf '%s\n' '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80">' \
        '<rect width="120" height="80" fill="#2050a0"/><circle cx="60" cy="40" r="30" fill="#f0c020"/></svg>' \
        >"$run/input.svg"
      echo input.svg ;;
    image/x-ilbm)
      # An uncompressed one-plane ILBM, which no converter here writes.
      python3 - "$run/input.iff" <<'EOF'
import struct, sys
w, h = 16, 8
def chunk(kind, data):
    return kind + struct.pack(">I", len(data)) + data + b"\0" * (len(data) % 2)
bmhd = struct.pack(">HHhhBBBBHBBhh", w, h, 0, 0, 1, 0, 0, 0, 0, 1, 1, w, h)
body = b"".join(bytes([0xF0 >> (y % 4), 0x0F << (y % 4) & 0xFF]) for y in range(h))
form = b"ILBM" + chunk(b"BMHD", bmhd) + chunk(b"CMAP", bytes([0, 0, 0, 255, 255, 255])) + chunk(b"BODY", body)
open(sys.argv[1], "wb").write(b"FORM" + struct.pack(">I", len(form)) + form)
EOF
      echo input.iff ;;
    *)
      local extension
      case $1 in
        image/bmp) extension=bmp ;;
        image/gif) extension=gif ;;
        image/jpeg) extension=jpg ;;
        image/tiff) extension=tif ;;
        image/webp) extension=webp ;;
        image/x-tga) extension=tga ;;
        image/vnd.zbrush.pcx) extension=pcx ;;
        image/vnd.microsoft.icon) extension=ico ;;
        image/x-portable-anymap) extension=pnm ;;
        image/x-portable-bitmap) extension=pbm ;;
        image/x-portable-graymap) extension=pgm ;;
        image/x-portable-pixmap) extension=ppm ;;
        image/x-xpixmap) extension=xpm ;;
        *) fail "no way to make a file of type $1 to show that kelvor opens it" ;;
      esac
      convert "$run/base.png" "$run/input.$extension"
      echo "input.$extension" ;;
  esac
}
for type in "${mime_types[@]}"; do
  name=$(make_file "$type")
  open_and_quit "$run" "$type" "$stage/usr/bin/kelvor" "$name"
done

# ------------------------------------------------------------------ package
echo "-- cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/package/kelvor_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single kelvor_*.deb"
deb=${debs[0]}
dpkg-deb -I "$deb" >"$work/package/info.txt"
packaged=$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { sub(/^\.\//, "", $6); print $1, $6 }' | sort -k2)
want=$(echo "$expected" | awk '{ print ($1 == 755 ? "-rwxr-xr-x" : "-rw-r--r--"), $2 }' | sort -k2)
[ "$packaged" = "$want" ] || fail "the package's files differ:"$'\n'"$packaged"
[ "$(dpkg-deb -f "$deb" Package)" = kelvor ] || fail "the package is not named kelvor"
depends=$(dpkg-deb -f "$deb" Depends)
dependency_names=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/[ (].*//' | sort)
for needed in libsdl2-2.0-0 libsdl2-image-2.0-0; do
  echo "$dependency_names" | grep -qx "$needed" || fail "Depends lacks $needed: $depends"
done
# Errors and warnings fail; informational tags are listed.
lintian_status=0
lintian --allow-root --display-info "$deb" >"$work/lintian.txt" 2>&1 || lintian_status=$?
[ "$lintian_status" -le 1 ] || fail "lintian did not run: $(cat "$work/lintian.txt")"
! grep -E '^[EW]: ' "$work/lintian.txt" || fail "lintian reports errors or warnings"
echo "   $(basename "$deb"): $(stat -c %s "$deb") bytes"
echo "   lintian: no errors or warnings; informational: $(grep -cE "^I: " "$work/lintian.txt" || true) tags"
echo "   Depends: $depends"

# -------------------------------------------- apt-get install on a fresh Debian
echo "-- apt-get install ./$(basename "$deb") in a fresh Debian root"
. /etc/os-release
# The mirror this machine's apt uses for its own release.
mirror=$(apt-get indextargets --format '$(REPO_URI) $(CODENAME)' 'Identifier: Packages' |
  awk -v c="$VERSION_CODENAME" '$2 == c { print $1; exit }')
[ -n "$mirror" ] || fail "no apt source for $VERSION_CODENAME"
"${as_root[@]}" debootstrap --variant=minbase "$VERSION_CODENAME" "$fresh" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  fail "debootstrap: $(tail -n 5 "$work/debootstrap.log")"
# Nothing an install would start runs in the throw-away root.
in_fresh() { "${as_root[@]}" chroot "$fresh" "$@"; }
in_fresh sh -c 'printf "#!/bin/sh\nexit 101\n" >/usr/sbin/policy-rc.d && chmod 755 /usr/sbin/policy-rc.d'
installed_names() { in_fresh dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }
before=$(installed_names)
# The libraries a bare Debian lacks: SDL2 and SDL2_image, and libexif,
# libjpeg and libtiff, which the decoder reads orientation tags, CMYK and
# straight alpha with.
libraries="libsdl2-2.0-0 libsdl2-image-2.0-0 libexif12 libjpeg62-turbo libtiff6"
# What installing those libraries by themselves would bring.
library_closure=$(in_fresh apt-get install -s -y $libraries 2>/dev/null |
  awk '$1 == "Inst" { print $2 }' | sort)
"${as_root[@]}" cp "$deb" "$root/assets/sample.png" "$fresh/tmp/"
in_fresh env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")" \
  >"$work/apt.log" 2>&1 || fail "apt-get install: $(tail -n 5 "$work/apt.log")"
after=$(installed_names)
added=$(comm -13 <(echo "$before") <(echo "$after"))
for needed in kelvor $libraries; do
  echo "$added" | grep -qx "$needed" || fail "apt did not install $needed"
done
# Every dependency but those libraries is part of a bare Debian.
for name in $dependency_names; do
  case " $libraries " in *" $name "*) continue ;; esac
  echo "$before" | grep -qx "$name" || fail "Depends names $name, which a bare Debian lacks"
done
# Everything apt added is kelvor or something those libraries pull in.
extra=$(comm -23 <(echo "$added" | grep -vx kelvor) <(echo "$library_closure"))
[ -z "$extra" ] || fail "apt also installed: $extra"
[ "$(in_fresh sh -c 'command -v kelvor')" = /usr/bin/kelvor ] || fail "kelvor is not on the PATH"
cmp "$fresh/usr/share/applications/kelvor.desktop" "$entry" || fail "the package's desktop entry differs"
# SDL names the window's class after the program, which it finds in /proc:
# the fresh root has none mounted, and there the class is SDL's fallback.
check_class=no
open_and_quit "$work" "sample.png in the fresh root" "${as_root[@]}" chroot "$fresh" sh -c 'cd /tmp && exec kelvor sample.png'
echo "   apt installed kelvor and $(($(echo "$added" | wc -l) - 1)) packages for SDL2 and SDL2_image"
echo "Install and package checks passed"
