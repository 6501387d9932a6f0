#!/usr/bin/env bash
# Index build of 1,000,000 records against a plain sort of the same keys,
# then seeks, skips and appends (see bench/indexes.cpp).
#   bench/indexes.sh [build directory]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
bin="$build/bench/bench_indexes"
[ -x "$bin" ] || cmake --build "$build" --target bench_indexes
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bin="$(realpath "$bin")"

(cd "$work" && "$bin" "$work")
start=$(date +%s.%N)
LC_ALL=C sort "$work/KEYS.TXT" > /dev/null
end=$(date +%s.%N)
awk -v a="$start" -v b="$end" \
    'BEGIN { printf "reference: LC_ALL=C sort of the 1,000,000 NAME keys: %.3f s\n", b - a }'
