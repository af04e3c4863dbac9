#!/usr/bin/env bash
# Takes the README's pictures with the real program on a private virtual X
# server: assets/screenshot.png, the window showing the sample image 1:1, and
# assets/contact_sheet.png, what each filter key does to the sample. For the
# sheet the program is driven by keys: each filter key, Ctrl+S to save the
# result, Ctrl+Z to get back; make_contact_sheet.py lays the saved files out.
# Usage: scripts/screenshot.sh KELVOR_BINARY
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
binary=$(realpath "$1")
keys=(b ctrl+b e ctrl+e g h l m n p r v)

work=$(mktemp -d)
xvfb=""
kelvor=""
cleanup() {
  [ -n "$kelvor" ] && kill "$kelvor" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1600x1000x24 -noreset -nolisten tcp &
xvfb=$!
read -r -u "$fd" display
export DISPLAY=":$display"

# Waits up to ten seconds for the program to save kelvor_out.bmp, then moves it to $1.
take_saved() {
  for _ in $(seq 200); do
    if [ -f kelvor_out.bmp ]; then
      mv kelvor_out.bmp "$1"
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# A scratch copy of assets/, where the program's saves land.
cp "$root/assets/kvrico32.png" "$root/assets/sample.png" "$work/"
cd "$work"
"$binary" sample.png &
kelvor=$!
# SDL may replace its first window while it starts, and keys sent to that one
# are lost: a save that arrives shows that the window has the keys.
ready=""
for _ in $(seq 10); do
  window=$(xdotool search --sync --onlyvisible --name '^Kelvor 2$' | head -n 1)
  xdotool windowfocus --sync "$window" key ctrl+s
  if take_saved start.bmp; then
    ready=yes
    break
  fi
done
[ -n "$ready" ] || { echo "the program never saved its image" >&2; exit 1; }
import -window "$window" -define png:exclude-chunks=date,time "$root/assets/screenshot.png"

mkdir tiles
for key in "${keys[@]}"; do
  xdotool key "$key" ctrl+s
  take_saved "tiles/$key.bmp" || { echo "no result saved for $key" >&2; exit 1; }
  xdotool key ctrl+z
done
xdotool key Escape
wait "$kelvor"
kelvor=""
python3 "$root/scripts/make_contact_sheet.py" tiles "$root/assets/contact_sheet.png"
