#!/usr/bin/env bash
# Times `sectavel-gantries update` of a country with many average-speed cameras (bench/osm/make_cameras.py)
# from the local Overpass stand-in, into a settings.ini that already holds an earlier update's rows and
# a user's own: the import, the fold and the store of each count. Usage: cameras.sh [COUNT...]
# (default 10000 40000 100000). Build first: cmake --build build --target sectavel-gantries
set -euo pipefail
cd "$(dirname "$0")/../.."
tool=$(realpath "${SECTAVEL_GANTRIES:-build/tools/gantries/sectavel-gantries}")
work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2> /dev/null && wait "$server_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/fixtures" "$work/program"
counts=("$@")
[[ ${#counts[@]} -eq 0 ]] && counts=(10000 40000 100000)
for n in "${counts[@]}"; do python3 bench/osm/make_cameras.py "$n" > "$work/fixtures/cameras-$n.osm"; done
exec 3< <(exec python3 tests/tools/gantries/overpass_server.py "$work/fixtures" "$work/requests.jsonl")
server_pid=$!
read -r port <&3
for n in "${counts[@]}"; do
  printf '[settaggi]\nvelmax=130\n[positions]\nmine=11.3;44.5;20;1\n' > "$work/program/settings.ini"
  url="http://127.0.0.1:$port/ok/cameras-$n.osm/api/interpreter"
  # Twice: the second replaces the first one's rows, as every later update does.
  "$tool" update --area IT --into "$work/program" --server "$url" > /dev/null
  # Elapsed, and the CPU time of the program alone (the machine may be busy with other work).
  TIMEFORMAT="%R %U %S"
  { time "$tool" update --area IT --into "$work/program" --server "$url" > "$work/out.txt"; } 2> "$work/time.txt"
  read -r real user sys < "$work/time.txt"
  printf '%7d cameras: %6.2f s elapsed, %6.2f s CPU  (%s)\n' "$n" "$real" "$(echo "$user + $sys" | bc)" \
    "$(grep -o '[0-9]* rows written' "$work/out.txt")"
done
