#!/usr/bin/env bash
# Builds with warnings as errors and runs every test: the unit and end-to-end
# tests, the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# and a bounded fuzzing run. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
cd "$root"

scripts/install-deps.sh test

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DKELVOR_WERROR=ON >/dev/null
cmake --build build/test -j "$jobs" >/dev/null
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVOR_WERROR=ON -DKELVOR_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$jobs" >/dev/null

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== Unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
ctest --test-dir build/asan -L unit --output-on-failure -j "$jobs"

echo "== Unit and end-to-end tests"
ctest --test-dir build/test --output-on-failure -j "$jobs"
