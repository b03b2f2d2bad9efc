#!/usr/bin/env bash
# The dedicated server's start from the outside: "--help" on both programs prints the options and
# exits at once; a second server on a port the first one holds stops with a clear error and
# status 1 instead of running on unreachable; a bad settings file stops it with status 2.
#   ServerStartTest.sh <build dir>
set -uo pipefail
build_dir="$1"
server="$build_dir/apps/brackmoor-server/brackmoor-server"
client="$build_dir/apps/brackmoor/brackmoor"
port=$(( 20000 + RANDOM % 40000 ))
data_dir="$(mktemp -d)"
export BRACKMOOR_DATA_DIR="$data_dir"
first=""
cleanup() {
  [ -n "$first" ] && kill -TERM "$first" 2>/dev/null && wait "$first" 2>/dev/null
  rm -rf "$data_dir"
}
trap cleanup EXIT

for program in "$server" "$client"; do
  help="$(timeout 10 "$program" --help 2>&1)"
  status=$?
  [ $status -eq 0 ] || { echo "FAIL: $program --help ended with $status"; exit 1; }
  grep -q "^usage: $(basename "$program")" <<<"$help" || { echo "FAIL: $program --help printed no usage:"; echo "$help"; exit 1; }
  grep -q -- "--help" <<<"$help" || { echo "FAIL: $program --help lists no options"; exit 1; }
done
grep -q -- "-port N" <<<"$(timeout 10 "$server" --help)" || { echo "FAIL: the server's help does not name -port"; exit 1; }

"$server" -port "$port" --open >"$data_dir/first.log" 2>&1 &
first=$!
for _ in $(seq 1 200); do
  grep -q "listening on 0.0.0.0:$port" "$data_dir/first.log" && break
  kill -0 "$first" 2>/dev/null || { echo "FAIL: the first server stopped"; cat "$data_dir/first.log"; exit 1; }
  sleep 0.1
done
grep -q "listening on 0.0.0.0:$port" "$data_dir/first.log" || { echo "FAIL: the first server never listened"; exit 1; }

timeout 30 "$server" -port "$port" --open >"$data_dir/second.log" 2>&1
status=$?
[ $status -eq 1 ] || { echo "FAIL: the second server ended with $status, expected 1"; tail -5 "$data_dir/second.log"; exit 1; }
grep -q "\[Server\] Stopping: cannot listen on port $port" "$data_dir/second.log" ||
  { echo "FAIL: no clear error:"; tail -5 "$data_dir/second.log"; exit 1; }

echo '{"snapshotRate": 45}' >"$data_dir/bad.json"
timeout 30 "$server" -port "$port" --open --settings "$data_dir/bad.json" >"$data_dir/bad.log" 2>&1
status=$?
[ $status -eq 2 ] || { echo "FAIL: a bad settings file ended with $status, expected 2"; tail -5 "$data_dir/bad.log"; exit 1; }
grep -q "\[Server\] Stopping: settings file '$data_dir/bad.json': 'snapshotRate' must divide the 60 Hz tick" "$data_dir/bad.log" ||
  { echo "FAIL: no clear settings error:"; tail -5 "$data_dir/bad.log"; exit 1; }
echo "PASS"
