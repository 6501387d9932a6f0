#!/usr/bin/env bash
# The synonym search on the sample suite: builds synfind and the sample
# builder, makes the suite's files in out/demo/suite from tools/chemicals.txt,
# runs synfind there (the request record's CHEMNAME, then each search text
# given, by default a prefix and a substring search) and shows what each run
# left in CH1_TMP.DBF.
#   scripts/demo-synfind.sh [SEARCH TEXT ...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j"$(nproc)" --target synfind mksample
work=out/demo/suite
rm -rf "$work" && mkdir -p "$work"
PCL_SCREEN=script "$build/tools/mksample" "$work" tools/chemicals.txt BENZENE

# A key for the "No Matching Synonyms Found" message, should it come.
keys="$PWD/$work/keys.txt"
echo "key Enter" > "$keys"
show() {
    /usr/bin/python3 - "$work" <<'PY'
import sys, dbfread
rows = list(dbfread.DBF(sys.argv[1] + "/CH1_TMP.DBF"))
for r in rows:
    print("  %s  %s" % (r["CHEMID"], r["CHEM_NAME"]))
screen = list(dbfread.DBF(sys.argv[1] + "/PARAMS.DBF"))[0]["SCREEN"]
print("  (%d chemicals; SCREEN of PARAMS.DBF: %r)" % (len(rows), screen))
PY
}
search() {
    local status=0
    (cd "$work" && PCL_SCREEN=script PCL_SCRIPT="$keys" "../../../$build/synfind/synfind" "$@") \
        > /dev/null || status=$?
    echo "synfind ${*:-(CHEMNAME of PARAMS.DBF: BENZENE)}: exit status $status"
    show
}
search
if [ $# -eq 0 ]; then set -- "methyl" "*CHLORIDE" "nosuchthing"; fi
for text in "$@"; do search "$text"; done
