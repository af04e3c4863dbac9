#!/usr/bin/env bash
# Builds kelvor and opens the image given, or the bundled sample. It runs in
# assets/, where the window icon is, so saved files land there too.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
image=$(realpath -m -- "${1:-$root/assets/sample.png}")

"$root/scripts/install-deps.sh" run
cmake -S "$root" -B "$root/build/run" -DCMAKE_BUILD_TYPE=Release -DKELVOR_TESTS=OFF >/dev/null
cmake --build "$root/build/run" -j "$(nproc)" >/dev/null
cd "$root/assets"
exec "$root/build/run/viewer/kelvor" "$image"
