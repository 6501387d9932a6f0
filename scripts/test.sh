#!/usr/bin/env bash
# Sets up, builds and runs every test: once as a plain build, then again
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Every package is installed now: a test that would skip for a missing tool
# (Xvfb, script(1), the shapefiles) fails instead of passing untested.
export HAZ_REQUIRE_ALL=1
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" --timeout 600)
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DHAZ_SANITIZE=ON

# Every fuzz target (expressions, data files, indexes, the printer table,
# key scripts, the map's files) for a bounded 20 seconds each, under the
# sanitizers.
bash scripts/fuzz.sh 20
