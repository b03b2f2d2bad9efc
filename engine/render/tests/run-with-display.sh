#!/usr/bin/env bash
# Runs a test program with a display: the one already set, else a private Xvfb of 1920x1080
# (found through -displayfd, so parallel runs never race for a number), else as it is, where
# windows fall back to SDL's offscreen driver or the tests that need one skip.
set -u
# The GL driver and the desktop bus keep allocations past exit that leak checking would report
# as ours; the project's test command runs without leak checks too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
if [ -n "${DISPLAY:-}" ] || ! command -v Xvfb >/dev/null 2>&1; then exec "$@"; fi

numberFile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
server=$!
for _ in $(seq 200); do
  [ -s "$numberFile" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
number=$(head -n 1 "$numberFile")
rm -f "$numberFile"
if [ -z "$number" ]; then
  kill "$server" 2>/dev/null
  exec "$@"
fi

DISPLAY=":$number" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
