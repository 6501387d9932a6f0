#!/usr/bin/env bash
# Rebuilds sample/map, the Floyd County map data set and the suite's files
# for the map, from the Census shapefiles in ../shared/data/tiger (or the
# folder given as the first argument) and the county's place names in
# sample/places/floyd-va-2020.txt.
#   scripts/make-sample-map.sh [TIGER-FOLDER] [BUILD-DIR]
set -euo pipefail
# Folders given are taken from where the script is called, as absolute
# paths: the tools run from inside sample/map.
caller=$PWD
absolute() { case $1 in /*) echo "$1" ;; *) echo "$caller/$1" ;; esac; }
cd "$(dirname "$0")/.."
root=$PWD
tiger=$(absolute "${1:-$root/../shared/data/tiger}")
build=$(absolute "${2:-$root/build}")
places=$root/sample/places/floyd-va-2020.txt
# Both tools are built (or brought up to date) before anything is deleted.
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j6 --target tigerconv mapsuite >/dev/null
for tool in tigerconv mapsuite; do
  [ -x "$build/tools/$tool" ] || { echo "make-sample-map: $build/tools/$tool was not built; nothing changed" >&2; exit 1; }
done
[ -f "$tiger/floyd-va-2020/tl_2020_51063_edges.shp" ] || { echo "make-sample-map: no shapefiles in $tiger/floyd-va-2020; nothing changed" >&2; exit 1; }
out=$root/sample/map
mkdir -p "$out"
find "$out" -maxdepth 1 -type f ! -name README.txt -delete
# The library's index build keeps its sort file in the current directory.
cd "$out"
PCL_SCREEN=script "$build/tools/tigerconv" county -places "$places" "$tiger/floyd-va-2020" "$out"
PCL_SCREEN=script "$build/tools/mapsuite" "$out" "$root/sample/suite"
# The screen dump opens the printer table in the current directory: the map's
# folder keeps a copy of it.
cp "$root/sample/PRX_TBL.BIN" "$out/PRX_TBL.BIN"
ls "$out" | wc -l | sed 's/$/ files in sample\/map/'
