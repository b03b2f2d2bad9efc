#!/usr/bin/env bash
# A windowed run of a local host with three bots on the beach map, joined as a spectator who is
# queued into the match. The client writes a screenshot every other frame once the bots are due
# (the match steps once per frame, so frames, not seconds, say how far it has got); they are
# checked as they come. One must show the sky, the map, the own character ahead of the orbit camera
# and the three bots in their looks, and one a tracer; a picture of it all, or a few more after
# two that show it between them, ends the run early.
#   WindowedTest.sh <source dir> <build dir>
set -uo pipefail
build_dir="$2"
[ -n "${DISPLAY:-}" ] || { echo "SKIP: no display"; exit 0; }
work="$(mktemp -d)"
export BRACKMOOR_DATA_DIR="$work"
check="$build_dir/apps/brackmoor/brackmoor-screenshot-check"
# The third bot comes in near frame 255; the fight that follows is watched up to the last frame.
first_frame=250
last_frame=600

SECONDS=0
client=""
trap '[ -n "$client" ] && kill "$client" 2>/dev/null; rm -rf "$work"' EXIT
# A port picked at random may be taken: the host says so at once, and the next one is tried.
for attempt in 1 2 3; do
  port=$(( 20000 + RANDOM % 40000 ))
  "$build_dir/apps/brackmoor/brackmoor" --host "$port" --bots 3 --map BeachMap --spectator --name Watcher \
    --screenshot-after "$first_frame" --screenshot-every 2 --screenshot-path "$work/shot.png" --quit-after "$last_frame" \
    > "$work/log" 2>&1 &
  client=$!
  while kill -0 "$client" 2>/dev/null && ! grep -qE "listening on|could not listen" "$work/log"; do sleep 0.1; done
  grep -q "could not listen" "$work/log" || break
  kill "$client" 2>/dev/null
  wait "$client" 2>/dev/null
  client=""
done
[ -n "$client" ] || { echo "FAIL: no free port to host on"; exit 1; }

scene="" tracer="" found="" bots_in="" spare=20
declare -A checked=()
while [ -z "$found" ]; do
  running=0
  kill -0 "$client" 2>/dev/null && running=1
  if [ -z "$bots_in" ] && grep -q "Character spawned for Bot3" "$work/log"; then
    bots_in=$SECONDS
    # Pictures from before the last bot came in cannot show it.
    rm -f "$work"/shot-*.png
  fi
  if [ -n "$bots_in" ]; then
    # While the client runs, the newest picture may still be being written.
    mapfile -t shots < <(ls "$work"/shot-*.png 2>/dev/null | sort | head -n "-$running")
    for shot in "${shots[@]}"; do
      [ -n "${checked[$shot]:-}" ] && continue
      checked[$shot]=1
      verdict=$("$check" "$shot" 2>/dev/null | head -n 1)
      echo "${verdict#"$work/"}"
      case "$verdict" in
        *": everything") found="$shot"; break ;;
        *": the scene and the bots") [ -n "$scene" ] || scene="$shot" ;;
        *": a tracer"*) [ -n "$tracer" ] || tracer="$shot" ;;
      esac
      [ -n "$scene" ] && [ -n "$tracer" ] && spare=$(( spare - 1 ))
    done
  fi
  [ "$running" -eq 1 ] || break
  # Once two pictures show it between them, a few more are looked at for one that shows it all.
  [ "$spare" -gt 0 ] || break
  sleep 0.3
done
# Enough seen: the client is asked to stop (it ends with 0 on a stop signal too).
kill -TERM "$client" 2>/dev/null
wait "$client"
status=$?
client=""

grep -E "\[Render\]|\[Client\]|AcceptJoins|Character spawned|error|Error" "$work/log" | grep -v "Screenshot written" | head -30
shots_written=$(grep -c "Screenshot written" "$work/log")
echo "the last bot came in after ${bots_in:-?} s; ${shots_written} screenshots, the run took ${SECONDS} s"
[ "$status" -eq 0 ] || { echo "FAIL: brackmoor ended with $status"; tail -20 "$work/log"; exit 1; }
[ -n "$bots_in" ] || { echo "FAIL: the third bot did not come in by frame ${last_frame}"; exit 1; }
if [ -n "$found" ]; then
  echo "$(basename "$found") shows the sky, the map, the own character, the three bots and a tracer"
  scene="$found"
else
  [ -n "$scene" ] || { echo "FAIL: no screenshot showed the own character and the three bots"; exit 1; }
  [ -n "$tracer" ] || { echo "FAIL: no screenshot showed a tracer"; exit 1; }
  echo "$(basename "$scene") shows the sky, the map, the own character and the three bots; $(basename "$tracer") a tracer"
fi
[ -n "${BRACKMOOR_KEEP_SCREENSHOT:-}" ] && cp "$scene" "$BRACKMOOR_KEEP_SCREENSHOT"
exit 0
