#!/usr/bin/env bash
# The headless replay against gpsdecode (gpsd-clients) decoding the same NMEA: wall time with
# hyperfine on a 1-hour and a 10-hour drive of 1 Hz driving, the peak resident memory of each, and
# the start-up on a 2-cycle log. Build first, in Release:
#   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSECTAVEL_TESTS=OFF
#   cmake --build build-bench --target sectavel-cli
# SECTAVEL_CLI names another build of the program.
set -euo pipefail
cd "$(dirname "$0")/../.."
cli=$(realpath "${SECTAVEL_CLI:-build-bench/tools/cli/sectavel-cli}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/replay/make_hour_drive.py 1 > "$work/hour.nmea"
python3 bench/replay/make_hour_drive.py 10 > "$work/ten.nmea"
head -n 6 "$work/hour.nmea" > "$work/two.nmea"

# hyperfine runs each command through a shell (gpsdecode reads standard input) and takes the
# shell's own start-up off the times.
# Peak resident memory in KiB of a command, its output dropped (GNU time: its child is exec'd
# from a small process, so nothing of a wrapper's own memory is counted).
peak() {
  local input=$1
  shift
  /usr/bin/time -f %M "$@" < "$input" 2>&1 > /dev/null | tail -n 1
}

for drive in hour ten; do
  input="$work/$drive.nmea"
  echo "== $drive: $(wc -l < "$input") sentences, $(wc -c < "$input") bytes"
  hyperfine --warmup 1 --runs "$([ $drive = hour ] && echo 20 || echo 5)" --style basic \
    --output null \
    -n "sectavel-cli replay --format json" "$cli replay --format json $input" \
    -n "gpsdecode" "gpsdecode < $input" 2>&1 | grep -E "Time|±|faster|sectavel|gpsdecode" || true
  echo "peak memory sectavel-cli: $(peak /dev/null "$cli" replay --format json "$input") KiB"
  echo "peak memory gpsdecode:    $(peak "$input" gpsdecode) KiB"
done

echo "== start-up: 2 receiver cycles"
hyperfine --warmup 5 --runs 200 --style basic --output null \
  -n "sectavel-cli replay --format json" "$cli replay --format json $work/two.nmea" \
  -n "gpsdecode" "gpsdecode < $work/two.nmea" 2>&1 | grep -E "Time|faster|sectavel|gpsdecode" || true
