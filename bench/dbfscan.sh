#!/usr/bin/env bash
# Forward scan of a 1,000,000-record data file: the library's d4step at
# read-ahead 0, -60 and -1500, Python's dbfread, and cat, side by side, with
# system calls per record from strace -c -f.
#   bench/dbfscan.sh [build directory]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
bin="$build/bench/bench_dbfscan"
[ -x "$bin" ] || cmake --build "$build" --target bench_dbfscan
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
file="$work/DBFSCAN.DBF"
records=1000000
small="$work/SMALL.DBF"    # system calls are counted on 100,000 records:
traced=100000              # tracing a million takes minutes

"$bin" "$file" --records "$records"

per_record() {   # the total of strace -c's "calls" column over $2 records
    awk -v n="$2" '/^-+ / {sep++; next} sep == 1 && NF >= 5 {
        calls += ($4 ~ /^[0-9]+$/) ? $4 : $3 }
        END { printf "%.3f", calls / n }' "$1"
}

if command -v strace > /dev/null; then
    for s in 0 -60 -1500; do
        strace -c -f -o "$work/strace.$s" "$bin" "$small" --records "$traced" --scan "$s" > /dev/null
        echo "read-ahead $s: $(per_record "$work/strace.$s" "$traced") system calls per record"
    done
else
    echo "strace not installed: no system call counts"
fi

py="$work/scan.py"
cat > "$py" <<PY
import time, dbfread
t = time.perf_counter()
n = sum(1 for r in dbfread.DBF("$file", raw=True))
s = time.perf_counter() - t
print("python3 dbfread: %d records in %.3f s, %.0f records/s" % (n, s, n / s))
PY
/usr/bin/python3 "$py"
if command -v strace > /dev/null; then
    strace -c -f -o "$work/strace.py" /usr/bin/python3 "$py" > /dev/null
    echo "python3 dbfread: $(per_record "$work/strace.py" "$records") system calls per record"
fi

start=$(date +%s.%N)
cat "$file" > /dev/null
end=$(date +%s.%N)
awk -v a="$start" -v b="$end" -v n="$records" 'BEGIN { printf "cat: %d records in %.3f s, %.0f records/s\n", n, b - a, n / (b - a) }'
if command -v strace > /dev/null; then
    strace -c -f -o "$work/strace.cat" cat "$file" > /dev/null
    echo "cat: $(per_record "$work/strace.cat" "$records") system calls per record"
fi
