#!/usr/bin/env bash
# Fuzzes image loading, conversion and every filter for SECONDS (default 60)
# in one process on one core: builds kelvor-fuzz-image in build/fuzz with
# clang, AddressSanitizer and UndefinedBehaviorSanitizer, writes the seed
# corpus, runs libFuzzer and prints how many inputs it ran. Exits non-zero on
# any crash, leak, timeout or out-of-memory; the input that caused it is kept
# in build/fuzz/artifacts/. Inputs that reached new code are kept in
# build/fuzz/corpus/ for the next run. Needs clang and libclang-rt-dev,
# python3 and ImageMagick.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh needs clang++: apt-get install clang libclang-rt-dev" >&2
  exit 2
fi

build=$root/build/fuzz
seeds=$build/corpus-seed
corpus=$build/corpus
artifacts=$build/artifacts
log=$build/fuzz.log

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DKELVOR_SANITIZE=ON -DKELVOR_FUZZ=ON -DKELVOR_TESTS=OFF -DKELVOR_WERROR=ON >/dev/null
cmake --build "$build" --target kelvor-fuzz-image -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null

# The seeds depend only on the generator, so they are made again only when it changes.
if [ ! -f "$seeds.stamp" ] || [ "$root/scripts/make_fuzz_corpus.sh" -nt "$seeds.stamp" ]; then
  "$root/scripts/make_fuzz_corpus.sh" "$seeds"
  touch "$seeds.stamp"
fi
mkdir -p "$corpus"
rm -rf "$artifacts"
mkdir -p "$artifacts"

echo "Fuzzing for $seconds s (log: $log)"
# A loader asked for a gigantic image gets a failed allocation, as it would
# on a machine without the memory, instead of counting as a finding. 64 MiB
# is far above the 1 MiB of the largest image the target filters, and above
# the 20 MiB block libFuzzer takes for itself at start. Allocation stacks
# are unwound in full: SDL and its libraries keep no frame pointers, and a
# leak report would otherwise stop at the first frame inside them.
status=0
ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=64:detect_leaks=1:fast_unwind_on_malloc=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/fuzz/kelvor-fuzz-image" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" "$seeds" >"$log" 2>&1 || status=$?

runs=$(sed -n 's/^Done \([0-9]*\) runs in .*/\1/p' "$log" | tail -n 1)
if [ "$status" -eq 0 ] && [ -n "$runs" ]; then
  echo "Fuzzing: $runs runs in $seconds s, no findings ($(find "$corpus" -type f | wc -l) inputs in build/fuzz/corpus)"
  exit 0
fi

last=$(grep -o '^#[0-9]*' "$log" | tail -n 1 || true)
echo "Fuzzing FAILED (exit status $status) after about ${last#\#} runs. From $log:" >&2
first=$(grep -n -m 1 'ERROR:\|runtime error:\|FILTER FAULT' "$log" | cut -d: -f1 || true)
if [ -n "$first" ]; then tail -n +"$first" "$log" | head -n 80; else tail -n 40 "$log"; fi >&2
echo "Inputs kept in $artifacts:" >&2
ls -l "$artifacts" >&2
exit 1
