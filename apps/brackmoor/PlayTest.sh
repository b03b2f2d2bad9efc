#!/usr/bin/env bash
# End-to-end check of a local match: scripts/play runs the dedicated server on the beach map (the
# map with bot quotas) and a client with three thin clients for a few seconds; the server must host
# its map with its ghost templates, all three must load the map, join and get characters, and when
# the client stops first the server must clean up after each player.
#   PlayTest.sh <source dir> <build dir>
set -uo pipefail
source_dir="$1"
build_dir="$2"
port=$(( 20000 + RANDOM % 40000 ))

# The server reads its map from the game-service resource: a copy of the content names BeachMap.
content_dir="$(mktemp -d)"
trap 'rm -rf "$content_dir"' EXIT
cp -r "${BRACKMOOR_CONTENT_DIR:-$source_dir/content}/." "$content_dir"
sed -i 's/"Map": *"[A-Za-z]*"/"Map": "BeachMap"/' "$content_dir/resources/GameServiceData.json"
grep -q '"Map": "BeachMap"' "$content_dir/resources/GameServiceData.json" || { echo "FAIL: could not choose BeachMap"; exit 1; }

# Headless: no windowed client joins, so the players are exactly the three thin clients.
output="$(env -u DISPLAY BRACKMOOR_CONTENT_DIR="$content_dir" "$source_dir/scripts/play" --seconds 8 --port "$port" --bin-dir "$build_dir" 2>&1)"
status=$?
echo "$output"
[ $status -eq 0 ] || { echo "FAIL: scripts/play ended with $status"; exit 1; }

expect() {
  grep -qF -- "$1" <<<"$output" || { echo "FAIL: missing: $1"; exit 1; }
}
expect "Host request recived at Port : $port, creating host request."
expect "- Map:      BeachMap"
expect "[Server] AcceptJoins : True"
# Player, character, orbit camera, the weapon kinds and the projectiles they fire become ghosts.
expect "[Ghost] ServerWorld: 18 ghost templates registered"
for i in 1 2 3; do
  expect "ThinClientWorld$i: connected as network id"
  expect "ServerWorld: accepted 127.0.0.1"
done
[ "$(grep -c "ServerWorld: accepted" <<<"$output")" -eq 3 ] || { echo "FAIL: expected 3 accepted connections"; exit 1; }
count() {
  local found
  found=$(grep -cF -- "$1" <<<"$output")
  [ "$found" -eq "$2" ] || { echo "FAIL: expected $2 of '$1', found $found"; exit 1; }
}
for i in 1 2 3; do
  expect "[Ghost] ThinClientWorld$i: 18 ghost templates registered"
  expect "[DebugLog] [Server] Player.Name : ThinClient$i and PlayerId : "
  expect "[Server] Character spawned for ThinClient$i (network id"
done
count "[DebugLog] [Server] User Joined Event Invoked Successfully" 3
count "[Server] Character spawned for ThinClient" 3
# The client is stopped before the server: each player's connection ends and is cleaned up.
count "CurrentState : Disconnected" 3
client_stop=$(grep -nF "[Client] Stopping" <<<"$output" | head -1 | cut -d: -f1)
server_stop=$(grep -nF "[Server] Stopping" <<<"$output" | head -1 | cut -d: -f1)
first_leave=$(grep -nF "CurrentState : Disconnected" <<<"$output" | head -1 | cut -d: -f1)
[ -n "$client_stop" ] && [ -n "$server_stop" ] || { echo "FAIL: a program did not report its stop"; exit 1; }
[ "$client_stop" -lt "$first_leave" ] && [ "$first_leave" -lt "$server_stop" ] ||
  { echo "FAIL: the players' leaving was not seen between the client's and the server's stop"; exit 1; }
# The server loads its map before anyone joins.
accept_line=$(grep -nF "[Server] AcceptJoins : True" <<<"$output" | head -1 | cut -d: -f1)
first_join=$(grep -n "ServerWorld: accepted" <<<"$output" | head -1 | cut -d: -f1)
[ "$accept_line" -lt "$first_join" ] || { echo "FAIL: joins accepted before the map was loaded"; exit 1; }
echo "PASS"
