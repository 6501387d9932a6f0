#!/usr/bin/env bash
# Rebuilds sample/map, the Floyd County map data set and the suite's files
# for the map, from the Census shapefiles in ../shared/data/tiger (or the
# folder given as the first argument).
#   scripts/make-sample-map.sh [TIGER-FOLDER] [BUILD-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tiger=${1:-$root/../shared/data/tiger}
build=${2:-$root/build}
[ -x "$build/tools/tigerconv" ] || { cmake -S . -B "$build" >/dev/null; cmake --build "$build" -j"$(nproc)" --target tigerconv mapsuite; }
out=$root/sample/map
mkdir -p "$out"
find "$out" -maxdepth 1 -type f ! -name README.txt -delete
# The library's index build keeps its sort file in the current directory.
cd "$out"
PCL_SCREEN=script "$build/tools/tigerconv" county "$tiger/floyd-va-2020" "$out" "FLOYD COUNTY, VIRGINIA"
if [ -x "$build/tools/mapsuite" ]; then
  PCL_SCREEN=script "$build/tools/mapsuite" "$out" "$root/sample/suite"
fi
ls "$out" | wc -l | sed 's/$/ files in sample\/map/'
