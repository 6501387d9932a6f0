#!/usr/bin/env bash
# The record browser on a 100,000-record file: PgDn from the first page to
# the last, beside as many in-place repaints of the first page and a plain
# library pass over the same records, under the script screen.
#   bench/browse.sh [build directory] [records]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
records="${2:-100000}"
cmake --build "$build" --target bench_browse > /dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
pages=$(( (records + 18) / 19 - 1 ))
{
    for ((i = 0; i < pages; ++i)); do echo "key PgDn"; done
    echo "key F10"
    for ((i = 0; i < pages; ++i)); do echo "key Ctrl-PgUp"; done
    echo "key F10"
} > "$work/keys"
cd "$work"
PCL_SCREEN=script PCL_SCRIPT="$work/keys" /usr/bin/time -f "  peak RSS %M KB" \
    "$OLDPWD/$build/bench/bench_browse" BROWSE.DBF --records "$records"
