#!/usr/bin/env bash
# Time from a program's start to its window under Xvfb, as the end-to-end
# tests run it (800 x 600 x 24, Mesa's GL libraries, no window manager): kelvor
# on the bundled sample and on a 24 MP baseline JPEG, beside feh (plain Xlib)
# on the same two files and a bare SDL window of kelvor's size. The programs
# take turns within each round; each figure is the median over the rounds, in
# milliseconds, until the window is mapped and until it is first drawn into.
#
#   scripts/bench-first-frame.sh [--rounds N] [--build DIR] [NAME=KELVOR...]
#
# DIR is the build tree with kelvor, kelvor-window-timer and
# kelvor-bare-window (default: build). Each NAME=KELVOR times another kelvor
# binary under that name in the same rounds, an older build say.
#
# The JPEG is made (ImageMagick, 4:2:0, quality 92) from the photograph
# Elephants_5640x3172.jpg of Debian's mate-backgrounds package, which is
# fetched with apt-get download into DIR/cache when it is not there yet.
# feh is installed with apt-get when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=7
build="$root/build"
others=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    *=*) others+=("$1"); shift ;;
    *) echo "usage: $0 [--rounds N] [--build DIR] [NAME=KELVOR...]" >&2; exit 2 ;;
  esac
done
timer="$build/bench/kelvor-window-timer"
bare="$build/bench/kelvor-bare-window"
kelvor="$build/viewer/kelvor"
for tool in "$timer" "$bare" "$kelvor"; do
  [ -x "$tool" ] || { echo "missing $tool: build $build first (Linux, with libx11-dev and libxdamage-dev)" >&2; exit 1; }
done
if ! command -v feh >/dev/null; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq feh >/dev/null
fi

cache="$build/cache"
photo="$cache/mate-backgrounds/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg"
if [ ! -f "$photo" ]; then
  mkdir -p "$cache"
  (cd "$cache" && apt-get download -qq mate-backgrounds >/dev/null && dpkg-deb -x mate-backgrounds_*.deb mate-backgrounds)
fi

work=$(mktemp -d)
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The working directory holds the files and kelvor's icon, as an installed
# kelvor finds it.
cp "$root/assets/sample.png" "$root/assets/kvrico32.png" "$work/"
/usr/bin/convert "$photo" -strip -resize '6000x4000^' -gravity center -extent 6000x4000 \
  -sampling-factor 4:2:0 -interlace none -quality 92 "$work/photo24mp.jpg"

# The server writes its display number and a newline once it takes clients.
Xvfb -displayfd 3 -screen 0 800x600x24 -noreset -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 200); do
  [ "$(wc -l < "$work/display")" -ge 1 ] && break
  sleep 0.05
done
[ "$(wc -l < "$work/display")" -ge 1 ] || { echo "Xvfb did not start; see its log:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

# name|command, in the order of a round. kelvor's window for either file on
# this screen is 675 x 450, and so is the bare window.
configs=("bare SDL window|$bare 675 450")
for file in sample.png photo24mp.jpg; do
  configs+=("kelvor $file|$kelvor $file")
  for other in "${others[@]}"; do
    configs+=("${other%%=*} $file|${other#*=} $file")
  done
  configs+=("feh $file|feh $file")
done

runOnce() {
  (cd "$work" && "$timer" -- ${1#*|})
}

echo "== first window on $DISPLAY: $rounds rounds after one unrecorded"
count=${#configs[@]}
for round in $(seq 0 "$rounds"); do
  for i in $(seq 0 $((count - 1))); do
    # Each round starts one program further on, so that none always follows the same one.
    config=${configs[$(((i + round) % count))]}
    line=$(runOnce "$config") || { echo "failed: ${config%%|*}" >&2; exit 1; }
    [ "$round" -eq 0 ] && continue
    echo "$line" >> "$work/times-$(echo "${config%%|*}" | tr ' /' '__')"
  done
done

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
printf '%-28s %10s %10s\n' "program and file" "mapped ms" "drawn ms"
for config in "${configs[@]}"; do
  name=${config%%|*}
  times="$work/times-$(echo "$name" | tr ' /' '__')"
  mapped=$(awk '{ print $2 }' "$times" | median)
  drawn=$(awk '$4 != "-" { print $4 }' "$times" | median)
  printf '%-28s %10s %10s\n' "$name" "$mapped" "${drawn:--}"
done
