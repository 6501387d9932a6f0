#!/usr/bin/env bash
# The synonym search on 1,000,000 synonyms over SYNNAME1.DBF to SYNNAME4.DBF:
# the substring search ("*TARGET", every record of the four files) beside
# grep -c over the same files' bytes (the cost of reading them), and the
# prefix search ("BENCHMARK", through SY1_I2.NDX).
#   bench/synfind.sh [build directory]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake --build "$build" --target bench_synfind synfind > /dev/null
gen="$PWD/$build/bench/bench_synfind"
prog="$PWD/$build/synfind/synfind"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$gen" "$work"
keys="$work/keys.txt"
echo "key Enter" > "$keys"

seconds() {   # runs "$@" in $work and prints the wall time in seconds
    local a b
    a=$(date +%s.%N)
    (cd "$work" && "$@") > /dev/null
    b=$(date +%s.%N)
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b - a }'
}

run() { PCL_SCREEN=script PCL_SCRIPT="$keys" "$prog" "$@"; }

for i in 1 2 3; do
    s=$(seconds run '*TARGET')
    g=$(seconds grep -c TARGET SYNNAME1.DBF SYNNAME2.DBF SYNNAME3.DBF SYNNAME4.DBF)
    p=$(seconds run 'BENCHMARK')
    echo "run $i: substring search ${s} s   grep -c ${g} s   prefix search ${p} s"
done
found=$(/usr/bin/python3 -c "import dbfread; print(len(list(dbfread.DBF('$work/CH1_TMP.DBF'))))")
echo "last prefix search listed $found chemicals"

# Where the substring search's time goes: system calls per synonym record,
# counted on a suite of 100,000 synonyms (tracing a million takes minutes).
if command -v strace > /dev/null; then
    small="$work/small"
    mkdir -p "$small"
    "$gen" "$small" --synonyms 100000 > /dev/null
    (cd "$small" && PCL_SCREEN=script PCL_SCRIPT="$keys" \
        strace -c -f -o "$small/strace.txt" "$prog" '*TARGET' > /dev/null)
    awk '/^-+ / {sep++; next} sep == 1 && NF >= 5 {
            calls = ($4 ~ /^[0-9]+$/) ? $4 : $3; name = $NF
            if (calls >= 10000) printf "  %-12s %.2f per record\n", name, calls / 100000 }' \
        "$small/strace.txt"
else
    echo "strace not installed: no system call counts"
fi
