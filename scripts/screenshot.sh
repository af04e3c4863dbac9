#!/usr/bin/env bash
# Takes the README's picture: the real window, showing the sample image 1:1,
# on a private virtual X server. Usage: scripts/screenshot.sh KELVOR_BINARY
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
binary=$(realpath "$1")

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1600x1000x24 -noreset -nolisten tcp &
xvfb=$!
trap 'kill $kelvor $xvfb 2>/dev/null || true' EXIT
read -r -u "$fd" display
export DISPLAY=":$display"

cd "$root/assets"
"$binary" sample.png &
kelvor=$!
window=$(xdotool search --sync --name '^Kelvor 2$' | head -n 1)
sleep 1
import -window "$window" "$root/assets/screenshot.png"
kill "$kelvor"
