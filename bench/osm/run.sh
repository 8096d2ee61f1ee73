#!/usr/bin/env bash
# Times sectavel-gantries import on a synthetic extract of 302 000 nodes, 100 000 ways and 4000
# average-speed sections (bench/osm/make_extract.py), as XML and bzip2-compressed XML, and as PBF
# when osmium-tool is installed to convert it. Prints the best wall time of three runs and the peak
# memory. Build first: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
# -DSECTAVEL_TESTS=OFF && cmake --build build-bench --target sectavel-gantries
set -euo pipefail
cd "$(dirname "$0")/../.."
tool=${SECTAVEL_GANTRIES:-build-bench/tools/gantries/sectavel-gantries}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 bench/osm/make_extract.py "${1:-1000}" > "$work/extract.osm" 2> "$work/counts.txt"
echo "extract: $(cat "$work/counts.txt")"
bzip2 -k "$work/extract.osm"
inputs=("$work/extract.osm" "$work/extract.osm.bz2")
if command -v osmium > /dev/null; then
  osmium cat --no-progress "$work/extract.osm" -o "$work/extract.osm.pbf"
  inputs+=("$work/extract.osm.pbf")
fi

best() {  # best of three wall-clock runs, in seconds
  local TIMEFORMAT=%R times=""
  for _ in 1 2 3; do
    times+="$( { time "$@" > /dev/null 2>&1; } 2>&1 ) "
  done
  echo "$times" | tr ' ' '\n' | awk 'NF { if (best == "" || $1 < best) best = $1 } END { print best }'
}
peak() {  # peak resident memory in MB
  /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -1 | awk '{ printf "%.0f", $1 / 1024 }'
}

"$tool" import "$work/extract.osm" 2>&1 > "$work/rows.txt" | sed -n 2p
for input in "${inputs[@]}"; do
  size=$(du -m "$input" | cut -f1)
  printf '%-18s %5s MB  best of 3: %6s s  peak memory: %s MB\n' "$(basename "$input")" "$size" \
    "$(best "$tool" import "$input")" "$(peak "$tool" import "$input")"
done

# One way whose gantry node is repeated in place 160 000 times: the work grows with the repeats,
# not with their square.
python3 - "$work/repeats.osm" <<'PY'
import sys
with open(sys.argv[1], "w") as out:
    out.write('<?xml version="1.0"?>\n<osm version="0.6">\n')
    for i, lat in ((1, 45.00), (2, 45.01), (3, 45.02)):
        out.write(f'  <node id="{i}" version="1" lat="{lat}" lon="9.0"/>\n')
    out.write('  <way id="10" version="1">\n    <nd ref="1"/>\n')
    out.write('    <nd ref="2"/>\n' * 160000)
    out.write('    <nd ref="3"/>\n    <tag k="highway" v="motorway"/>\n  </way>\n')
    out.write('  <relation id="20" version="1">\n    <member type="node" ref="2" role="from"/>\n'
              '    <member type="node" ref="3" role="to"/>\n    <tag k="type" v="enforcement"/>\n'
              '    <tag k="enforcement" v="average_speed"/>\n  </relation>\n</osm>\n')
PY
printf '%-18s %5s MB  best of 3: %6s s\n' "repeats.osm" "$(du -m "$work/repeats.osm" | cut -f1)" \
  "$(best "$tool" import "$work/repeats.osm")"
