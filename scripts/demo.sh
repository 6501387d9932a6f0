#!/usr/bin/env bash
# The main job: the street map of the sample area.  Sets up and builds
# mapview, copies sample/map (Floyd County, Virginia, and the suite's files
# the map opens) to out/demo/map and runs mapview there.
#
# With a display ($DISPLAY set) the map opens in a window: move the cursor
# with the arrow keys or the mouse, S and M rescale, F2 opens the zoom box,
# F8 centres the map on the cursor, F10 ends.  Without one it runs on the
# script screen with a key script and leaves three pictures in out/demo:
# first.png (the first view, the whole county), zoom.png (M 5 Enter: a view
# five miles wide) and pan.png (the cursor moved north-east, then F8), then
# ends with F10.
#   scripts/demo.sh            window when a display is there, else pictures
#   scripts/demo.sh --script   the pictures in any case
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j"$(nproc)" --target mapview
demo="$PWD/out/demo"
work="$demo/map"
rm -rf "$work" && mkdir -p "$work"
cp -r sample/map/. "$work"/
exe="$PWD/$build/mapview/mapview"

status=0
if [ -n "${DISPLAY:-}" ] && [ "${1:-}" != "--script" ]; then
    echo "mapview: the map of the sample area in a window (F10 ends)"
    (cd "$work" && PCL_SCREEN=window PCL_TITLE="mapview: Floyd County" "$exe") || status=$?
    # Every way out of mapview's own code gives exit status 1.
    echo "mapview ended with exit status $status; settings written back in $work"
    exit 0
fi

keys="$demo/keys.txt"
rm -f "$demo/first.png" "$demo/zoom.png" "$demo/pan.png"
cat > "$keys" <<EOF
# The first view: the whole area.
picture $demo/first.png
# M 5 Enter: five miles wide around the cursor in the centre.
key M
type 5
key Enter
picture $demo/zoom.png
# The cursor 40 pixels right and 40 up, then F8 centres the map there.
key Right Right Right Right Right Right Right Right Right Right
key Up Up Up Up Up Up Up Up Up Up
key F8
picture $demo/pan.png
key F10
EOF
(cd "$work" && PCL_SCREEN=script PCL_SCRIPT="$keys" "$exe") > /dev/null || status=$?
echo "mapview on the script screen: exit status $status (1 is its normal end)"
missing=0
for p in first zoom pan; do
    if [ -f "$demo/$p.png" ]; then echo "  $demo/$p.png"; else echo "  $demo/$p.png missing"; missing=1; fi
done
exit $missing
