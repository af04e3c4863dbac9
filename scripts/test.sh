#!/usr/bin/env bash
# Builds with warnings as errors and runs every test: the unit and end-to-end
# tests first, then all of them again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, a
# bounded fuzzing run, and the install and package checks. Exits non-zero on
# any failure.
#
#   scripts/test.sh          everything
#   scripts/test.sh quick    only the plain unit and end-to-end tests
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# Free memory in MiB: the smaller of the kernel's estimate and what a
# memory-limited control group leaves to this shell.
usable_mib() {
  local free limit= used= group
  free=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo 2>/dev/null || true)
  # Without the kernel's estimate, memory sets no bound.
  [[ $free =~ ^[0-9]+$ ]] || free=$((1 << 30))
  if group=$(sed -n 's/^0:://p' /proc/self/cgroup) && [ -r "/sys/fs/cgroup$group/memory.max" ]; then
    limit=$(cat "/sys/fs/cgroup$group/memory.max" 2>/dev/null || true)
    used=$(cat "/sys/fs/cgroup$group/memory.current" 2>/dev/null || true)
  elif group=$(sed -n 's/^[0-9]*:memory://p' /proc/self/cgroup) && [ -r "/sys/fs/cgroup/memory$group/memory.limit_in_bytes" ]; then
    limit=$(cat "/sys/fs/cgroup/memory$group/memory.limit_in_bytes" 2>/dev/null || true)
    used=$(cat "/sys/fs/cgroup/memory$group/memory.usage_in_bytes" 2>/dev/null || true)
  fi
  if [[ $limit =~ ^[0-9]+$ && $used =~ ^[0-9]+$ ]] && [ $(((limit - used) / 1048576)) -lt "$free" ]; then
    free=$(((limit - used) / 1048576))
  fi
  echo "$free"
}

# One job per core, fewer where memory is short: a test's program, its X
# server and its images take up to about 1 GiB at their peaks, and a machine
# that reclaims page cache stalls decodes and windows past their deadlines.
memory=$(usable_mib)
jobs=$(nproc)
[ $((memory / 1024)) -lt "$jobs" ] && jobs=$((memory / 1024))
[ "$jobs" -lt 1 ] && jobs=1
echo "== $(nproc) cores, $memory MiB of memory free: $jobs jobs"

mode=${1:-all}
case $mode in
  all | quick) ;;
  *) echo "Unknown mode: $mode (quick, or none for everything)" >&2; exit 2 ;;
esac

scripts/install-deps.sh test

cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DKELVOR_WERROR=ON >/dev/null
cmake --build build/test -j "$jobs" >/dev/null

echo "== Unit and end-to-end tests"
ctest --test-dir build/test --output-on-failure -j "$jobs"
[ "$mode" = quick ] && exit 0

cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVOR_WERROR=ON -DKELVOR_SANITIZE=ON >/dev/null
cmake --build build/asan -j "$jobs" >/dev/null

echo "== Unit and end-to-end tests under AddressSanitizer + UndefinedBehaviorSanitizer"
# SDL's software renderer without framebuffer acceleration keeps the GL driver
# unloaded: its leaks on unload cannot be told apart from the program's.
ASAN_OPTIONS=detect_leaks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

echo "== The filters' and the PNG encoder's tests under ThreadSanitizer (1 to many threads)"
# Only the unit tests' binary, with clang as Debian ships it; only the filters'
# tests run, which are the ones that reach the pool, and the PNG encoder's,
# which compresses on threads of its own.
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKELVOR_WERROR=ON \
  -DKELVOR_THREAD_SANITIZE=ON >/dev/null
cmake --build build/tsan --target kelvor-unit-tests -j "$jobs" >/dev/null
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L unit -R 'Filter|Convol|WorkerPool|Png' -E 'Command'

echo "== Fuzzing image loading, conversion and every filter"
scripts/fuzz.sh 60

echo "== Installed tree, desktop entry and Debian package (installed with apt in a fresh root)"
scripts/test-install.sh build/test
