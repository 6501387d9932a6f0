#!/usr/bin/env bash
# The nearest-line search on the Floyd County sample and the large area (the
# build's large_area target): one cursor on the whole area and a 1-mile
# view, from the files and from the segment cache, beside a plain scan of
# every piece finding the same distance.
#   bench/identify.sh [build directory] [repeats]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${1:-build}"
repeats="${2:-5}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake --build "$build" --target bench_identify large_area > /dev/null
export PCL_SCREEN=script
for area in sample:"$root/sample/map" large:"$build/large_area"; do
    echo
    echo "=== ${area%%:*}"
    (cd "${area#*:}" && "$build/bench/bench_identify" "$repeats")
done
