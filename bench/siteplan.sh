#!/usr/bin/env bash
# The site-plan page redraw on a scratch copy of the sample (SITEPLAN.DBF
# filled with 6,000 objects there), beside a bare seek-and-step read of the
# same records, and the heap over 100 redraws.
#   bench/siteplan.sh [build directory] [repeats]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="${1:-build}"
repeats="${2:-5}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cmake --build "$build" --target bench_siteplan > /dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export PCL_SCREEN=script
cp -r "$root/sample/map" "$work/sample"
(cd "$work/sample" && "$build/bench/bench_siteplan" "$repeats")
