#!/usr/bin/env bash
# Times the headless replay of one hour of 1 Hz driving against gpsdecode (gpsd-clients) decoding
# the same NMEA, side by side in one run. Build first: cmake -S . -B build-bench -G Ninja
# -DCMAKE_BUILD_TYPE=Release && cmake --build build-bench --target sectavel-cli
set -euo pipefail
cd "$(dirname "$0")/../.."
cli=${SECTAVEL_CLI:-build-bench/tools/cli/sectavel-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/replay/make_hour_drive.py > "$work/hour.nmea"
echo "input: $(wc -l < "$work/hour.nmea") sentences, $(wc -c < "$work/hour.nmea") bytes (3600 receiver cycles)"
best() {  # best of five wall-clock runs, in seconds
  local TIMEFORMAT=%R times=""
  for _ in 1 2 3 4 5; do
    times+="$( { time "$@" > /dev/null; } 2>&1 ) "
  done
  echo "$times" | tr ' ' '\n' | awk 'NF { if (best == "" || $1 < best) best = $1 } END { print best }'
}
replay=$(best "$cli" replay --format json "$work/hour.nmea")
decode=$(best sh -c "gpsdecode < '$work/hour.nmea'")
echo "sectavel-cli replay --format json: ${replay} s"
echo "gpsdecode (same NMEA):             ${decode} s"
