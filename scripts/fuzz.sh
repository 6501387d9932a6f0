#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/) and runs each for the given
# number of seconds (default 20) under AddressSanitizer and
# UndefinedBehaviorSanitizer, one after the other:
#   bash scripts/fuzz.sh            # the CI run, about 20 s a target
#   bash scripts/fuzz.sh 3600       # a night's run, an hour a target
#   bash scripts/fuzz.sh 600 d4 i4  # only some targets
# The build folder is build-fuzz, or HAZ_FUZZ_BUILD when set (a folder
# name inside the tree).  New inputs go to build-fuzz/corpus/<target>/
# (kept between runs, so a longer run goes on where the last stopped); the
# seeds in the repository stay as they are.  A fault leaves its input as
# build-fuzz/<target>-crash-*
# and stops the run with a failure.  The targets work in a scratch folder
# of their own, so folders and inputs are given to them as absolute paths;
# to replay one input:  build-fuzz/tests/fuzz/d4_fuzz "$PWD/INPUT"
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(e4 d4 i4 p4 s3 m4refview m4criteria m4icons m4colours m4tiger)
fi
build=${HAZ_FUZZ_BUILD:-build-fuzz}
jobs=$(nproc)
if [ "$jobs" -gt 6 ]; then jobs=6; fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DHAZ_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$jobs" --target $(printf '%s_fuzz ' "${targets[@]}")

for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  echo "== ${t}_fuzz for ${seconds} s"
  PCL_SCREEN=script "$PWD/$build/tests/fuzz/${t}_fuzz" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$PWD/$build/${t}-" \
    "$PWD/$build/corpus/$t" "$PWD/tests/fuzz/${t}_corpus"
done
