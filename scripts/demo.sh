#!/usr/bin/env bash
# The main job on the bundled sample: sets up, builds, prepares the sample
# suite and runs the synonym search on it, showing what each search found.
# Search texts may be given; by default a few prefix and substring searches.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash scripts/demo-synfind.sh "$@"
