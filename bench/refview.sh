#!/usr/bin/env bash
# Reference views on the Floyd County sample and the large area (the build's
# large_area target), each in a scratch copy (views are written into it):
# the store (inset pass from the files and from the cache, picture, file
# through its temporary) and the show of a view, beside the plain repaint
# of the same view, for the whole area and a 1-mile view.
#   bench/refview.sh [build directory] [repeats]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${1:-build}"
repeats="${2:-5}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake --build "$build" --target bench_refview large_area > /dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PCL_SCREEN=script
for area in sample:"$root/sample/map" large:"$build/large_area"; do
    name="${area%%:*}"
    cp -r "${area#*:}" "$work/$name"
    rm -f "$work/$name"/RFVIEW??.PIC
    echo
    echo "=== $name"
    (cd "$work/$name" && "$build/bench/bench_refview" "$repeats")
done
