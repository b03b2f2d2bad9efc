#!/usr/bin/env bash
# A windowed run of a local host with three bots on the beach map, joined as a spectator who is
# queued into the match: its screenshot must show the sky, the map and its own character ahead of
# the orbit camera.
#   WindowedTest.sh <source dir> <build dir>
set -uo pipefail
source_dir="$1"
build_dir="$2"
[ -n "${DISPLAY:-}" ] || { echo "SKIP: no display"; exit 0; }
port=$(( 20000 + RANDOM % 40000 ))
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export BRACKMOOR_DATA_DIR="$work"
shot="$work/screenshot.png"

start=$(date +%s.%N)
"$build_dir/apps/brackmoor/brackmoor" --host "$port" --bots 3 --map BeachMap --spectator --name Watcher \
  --screenshot-after 300 --screenshot-path "$shot" --quit-after 305 > "$work/log" 2>&1
status=$?
end=$(date +%s.%N)
grep -E "\[Render\]|\[Client\]|AcceptJoins|Character spawned|error|Error" "$work/log" | head -40
[ $status -eq 0 ] || { echo "FAIL: brackmoor ended with $status"; tail -20 "$work/log"; exit 1; }
[ -s "$shot" ] || { echo "FAIL: no screenshot"; exit 1; }
awk -v s="$start" -v e="$end" 'BEGIN { printf "305 frames in %.1f s (%.1f ms per frame, start-up included)\n", e - s, 1000 * (e - s) / 305 }'
[ -n "${BRACKMOOR_KEEP_SCREENSHOT:-}" ] && cp "$shot" "$BRACKMOOR_KEEP_SCREENSHOT"
"$build_dir/apps/brackmoor/brackmoor-screenshot-check" "$shot" || exit 1
exit 0
