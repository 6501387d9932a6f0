#!/usr/bin/env bash
# tabstar on a 100 MB tab-separated file, side by side with cat of the same
# file.  Usage: bench/tabstar.sh [build dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d /tmp/tabstar-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 - "$work/big.tab" <<'PY'
import sys, random
random.seed(7)
words = ["CHLORINE", "AMMONIA", "FLOYD", "120 WEST OAK ST", "540-555-0100", "2000", "", "DIESEL"]
line_block = []
for i in range(20000):
    line_block.append("\t".join(random.choice(words) for _ in range(8)) + "\r\n")
block = "".join(line_block).encode()
with open(sys.argv[1], "wb") as f:
    size = 0
    while size < 100 * 1000 * 1000:
        f.write(block); size += len(block)
PY
echo "big.tab out.imp" > "$work/filelist.txt"
ls -l "$work/big.tab" | awk '{print "input bytes:", $5}'
cat "$work/big.tab" > /dev/null   # warm the page cache
best() {  # best wall time of 5 runs, seconds
  local t best=999
  for _ in 1 2 3 4 5; do
    local s=$(date +%s.%N); "$@"; local e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l); best=$(echo "if ($t < $best) $t else $best" | bc -l)
  done
  echo "$best"
}
tcat=$(best sh -c "cat '$work/big.tab' > '$work/cat.out'")
# cat copies file to file inside the kernel (copy_file_range); through a
# pipe it must move every byte through user space, as tabstar does.
tpipe=$(best sh -c "cat '$work/big.tab' | cat > '$work/pipe.out'")
ttab=$(best sh -c "cd '$work' && '$PWD/$build/tabstar/tabstar'")
printf 'cat:          %.3f s\ncat | cat:    %.3f s\ntabstar:      %.3f s\nratio to cat: %.2f\nratio to cat | cat: %.2f\n' \
  "$tcat" "$tpipe" "$ttab" "$(echo "$ttab / $tcat" | bc -l)" "$(echo "$ttab / $tpipe" | bc -l)"
