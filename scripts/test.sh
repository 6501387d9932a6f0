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

# The expression fuzzer, for a bounded minute, under the sanitizers.
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DHAZ_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j"$jobs" --target e4_fuzz
scratch=$(mktemp -d)
PCL_SCREEN=script "$PWD/build-fuzz/tests/fuzz/e4_fuzz" -max_total_time=60 "$scratch" "$PWD/tests/fuzz/e4_corpus"
rm -rf "$scratch"
