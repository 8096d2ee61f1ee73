#!/usr/bin/env bash
# Times the two ways of bringing a country's sections into settings.ini, on the same data: the
# one-step `sectavel-gantries update` from the local Overpass stand-in
# (tests/tools/gantries/overpass_server.py, which gzips its answer as Overpass servers do), against
# the file route, `osmium tags-filter` on the data written as a file and `sectavel-gantries import`
# of what it keeps (to XML and to PBF). The data: bench/osm/make_overpass.py, SECTIONS sections
# (default 200). Prints the commands, the median and spread of hyperfine's runs, and whether both
# routes wrote the same rows. Needs python3, hyperfine and osmium-tool. Build first:
# cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSECTAVEL_TESTS=OFF
# && cmake --build build-bench --target sectavel-gantries
set -euo pipefail
cd "$(dirname "$0")/../.."
tool=$(realpath "${SECTAVEL_GANTRIES:-build-bench/tools/gantries/sectavel-gantries}")
runs=${RUNS:-20}
work=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2> /dev/null && wait "$server_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/fixtures" "$work/update" "$work/file-xml" "$work/file-pbf"
python3 bench/osm/make_overpass.py "${1:-200}" > "$work/fixtures/country.osm" 2> "$work/counts.txt"
echo "data: $(cat "$work/counts.txt"), $(du -k "$work/fixtures/country.osm" | cut -f1) kB of XML"
for folder in update file-xml file-pbf; do
  printf '[settaggi]\nvelmax=130\n' > "$work/$folder/settings.ini"
done

# The server prints its port once it listens.
exec 3< <(exec python3 tests/tools/gantries/overpass_server.py "$work/fixtures" "$work/requests.jsonl")
server_pid=$!
read -r port <&3

update="$tool update --area IT --into $work/update --server http://127.0.0.1:$port/ok/country.osm/api/interpreter"
file_xml="osmium tags-filter --overwrite --no-progress $work/fixtures/country.osm r/enforcement=average_speed -o $work/kept.osm && $tool import $work/kept.osm --into $work/file-xml"
file_pbf="osmium tags-filter --overwrite --no-progress $work/fixtures/country.osm r/enforcement=average_speed -o $work/kept.osm.pbf && $tool import $work/kept.osm.pbf --into $work/file-pbf"
echo "update:         $update"
echo "file, XML kept: $file_xml"
echo "file, PBF kept: $file_pbf"

hyperfine --style none --warmup 2 --runs "$runs" --export-json "$work/times.json" \
  -n update "$update" -n "file, XML kept" "$file_xml" -n "file, PBF kept" "$file_pbf" > /dev/null
python3 - "$work/times.json" "$runs" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
for r in results:
    print("%-15s median %6.1f ms  (min %6.1f, max %6.1f, %s runs)" % (
        r["command"] + ":", r["median"] * 1000, r["min"] * 1000, r["max"] * 1000, sys.argv[2]))
update = results[0]["median"]
for r in results[1:]:
    print("update / %s: %.2f" % (r["command"], update / r["median"]))
PY

rows() { sed -n '/^\[positions\]/,/^\[/p' "$1/settings.ini" | grep '^osm-' | sort; }
echo "rows written: update $(rows "$work/update" | wc -l), file $(rows "$work/file-xml" | wc -l)," \
  "$( [[ "$(rows "$work/update")" == "$(rows "$work/file-xml")" && "$(rows "$work/update")" == "$(rows "$work/file-pbf")" ]] \
      && echo "the same on both routes" || echo "DIFFERENT between the routes")"
