#!/usr/bin/env bash
# The street search's lists on the sample and, when built (the large_area
# target), the large area, each in a scratch copy, under the script screen.
#   bench/search.sh [build directory] [large area directory]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${1:-build}"
large="${2:-$build/large_area}"
cmake --build "$build" --target bench_search > /dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'key F10\nkey F10\n' > "$work/keys"
run() {
    mkdir -p "$work/$1"
    cp "$2"/TGSTREET.* "$2"/TGRADDR.* "$work/$1/"
    (cd "$work/$1" && PCL_SCREEN=script PCL_SCRIPT="$work/keys" "$root/$build/bench/bench_search" "$1")
}
run sample sample/map
if [ -f "$large/TGSTREET.DBF" ]; then run large "$large"; fi
