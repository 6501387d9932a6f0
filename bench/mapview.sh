#!/usr/bin/env bash
# The map's plot pass on three areas: the Floyd County sample, the large
# area (2 x 2 counties, the build's large_area target) and a 4 x 4 area made
# by tigerconv large.  For each: cat of the street files, the start-up of
# the street files with and without the look-back read, plain library scans,
# repaints (whole area, 5-mile and 1-mile views at several places, cached
# views) with their records fetched and bytes read, and peak memory; then
# the whole program on the sample and the large area (start-up, first
# repaint and F10 ending) under the script screen.
#   bench/mapview.sh [build directory] [TIGER folder] [repeats]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${1:-build}"
tiger="${2:-$root/../shared/data/tiger/floyd-va-2020}"
repeats="${3:-3}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake --build "$build" --target bench_mapview mapview tigerconv mapsuite large_area > /dev/null
bench="$build/bench/bench_mapview"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PCL_SCREEN=script

echo "making the 4 x 4 area (tigerconv large ... 4)"
mkdir -p "$work/large4"
(cd "$work/large4" && "$build/tools/tigerconv" large "$tiger" "$work/large4" 4 | tail -1)

seconds() {   # runs "$@", prints the wall time in seconds
    local a b
    a=$(date +%s.%N)
    "$@"
    b=$(date +%s.%N)
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b - a }'
}

for area in sample:"$root/sample/map" large:"$build/large_area" large4:"$work/large4"; do
    name="${area%%:*}"
    dir="${area#*:}"
    echo
    echo "=== $name ($dir)"
    ls -l "$dir/TIGER1.DBF" "$dir/TIGER2.DBF" "$dir/TIGER1.NDX" | awk '{ printf "  %-12s %12d bytes\n", $NF, $5 }' | sed "s|$dir/||"
    files=("$dir/TIGER1.DBF" "$dir/TIGER2.DBF" "$dir/TIGER1.NDX")
    cat "${files[@]}" > /dev/null   # warm the page cache as the program finds it
    echo "  cat TIGER1.DBF TIGER2.DBF TIGER1.NDX > /dev/null: $(seconds sh -c 'cat "$@" > /dev/null' sh "${files[@]}") s"
    (cd "$dir" && /usr/bin/time -f "  peak RSS of the benchmark: %M KB" "$bench" "$repeats")
done

echo
echo "=== the whole program under the script screen: start-up (look-back read included),"
echo "    the first view with the layers its thresholds show, F10 ending (second of two runs)"
printf 'key F10\n' > "$work/keys"
for area in sample:"$root/sample/map" large:"$build/large_area"; do
    name="${area%%:*}"
    src="${area#*:}"
    run="$work/run-$name"
    cp -r "$src" "$run"
    [ -f "$run/PARAMS.DBF" ] || "$build/tools/mapsuite" "$run" "$root/sample/suite" > /dev/null 2>&1
    for _ in 1 2; do
        t=$( { cd "$run" && PCL_SCRIPT="$work/keys" /usr/bin/time -f "%e s, peak RSS %M KB" \
                "$build/mapview/mapview" > /dev/null; } 2>&1 | tail -1 || true)
    done
    echo "  $name: $t"
done
