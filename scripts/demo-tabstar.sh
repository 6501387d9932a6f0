#!/usr/bin/env bash
# tabstar on the sample file list: converts the tab-separated files of
# sample/tabstar/ in out/demo/tabstar and shows the results.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tabstar
work=out/demo/tabstar
rm -rf "$work" && mkdir -p "$work"
cp sample/tabstar/* "$work"/
(cd "$work" && ../../../build/tabstar/tabstar)
echo "tabstar: converted the files listed in $work/filelist.txt"
for f in "$work"/*.IMP; do
  echo "== $f"
  cat "$f"; echo
done
