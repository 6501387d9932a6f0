#!/usr/bin/env bash
# The map printed to MAP.PRN at 300 dpi (the sample's printer 3) as P prints
# it, on the Floyd County sample and on the large area (2 x 2 counties, the
# build's large_area target): the whole area on screen, print_screen's time,
# bytes, write calls and adapter reads, beside the library's bare dump of the
# same screen; then the screen-dump benchmark's own table (its 300 dpi line
# is the one to compare).
#   bench/mapprint.sh [build directory] [repeats]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${1:-build}"
repeats="${2:-5}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake --build "$build" --target bench_mapprint bench_screendump mapsuite large_area > /dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PCL_SCREEN=script
for area in sample:"$root/sample/map" large:"$build/large_area"; do
    name="${area%%:*}"
    run="$work/$name"
    cp -r "${area#*:}" "$run"
    [ -f "$run/PARAMS.DBF" ] || "$build/tools/mapsuite" "$run" "$root/sample/suite" > /dev/null 2>&1
    [ -f "$run/PRX_TBL.BIN" ] || cp "$root/sample/PRX_TBL.BIN" "$run/"
    echo "=== $name"
    (cd "$run" && "$build/bench/bench_mapprint" "$repeats")
done
echo "=== the screen-dump benchmark (its own busy screen and table)"
"$build/bench/bench_screendump"
