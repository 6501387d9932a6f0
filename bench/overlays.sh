#!/usr/bin/env bash
# The overlay pass (F5) beside the plain repaint of the same view: on the
# sample with its own 11 overlays, then with 10,000 and 100,000 generated
# overlays (three criteria lines each for the data file and the free-standing
# overlays), on the sample and on the large area (its suite files added by
# mapsuite), each over the whole area and a 5-mile view; peak memory of each
# run.
#   bench/overlays.sh [build directory] [repeats]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${1:-build}"
repeats="${2:-3}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake --build "$build" --target bench_overlays mapsuite large_area > /dev/null
bench="$build/bench/bench_overlays"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PCL_SCREEN=script

run() {   # name, source folder, benchmark arguments...
    local name="$1" src="$2"
    shift 2
    rm -rf "$work/run"
    cp -r "$src" "$work/run"
    [ -f "$work/run/OBJECTS.DBF" ] || "$build/tools/mapsuite" "$work/run" "$root/sample/suite" > /dev/null 2>&1
    echo
    echo "=== $name: $*"
    (cd "$work/run" && /usr/bin/time -f "  peak RSS: %M KB" "$bench" "$@" "$repeats")
}

run "sample, its own overlays" "$root/sample/map" sample
for n in 10000 100000; do
    run "sample, $n overlays" "$root/sample/map" gen "$n"
    run "large area, $n overlays" "$build/large_area" gen "$n"
done
