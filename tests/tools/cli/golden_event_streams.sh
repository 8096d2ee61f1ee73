#!/usr/bin/env bash
# The whole event stream of `sectavel-cli replay --format json` on each real capture of
# tests/data/, against its golden file in tests/data/golden/ (<name>.jsonl; <name>.settings.ini,
# where there is one, is the program folder's settings.ini for that replay). Any change to what a
# driver would see on these drives shows as a difference.
#   golden_event_streams.sh check  CLI DATA [NAME]   compares, printing the first differing lines
#   golden_event_streams.sh update CLI DATA [NAME]   rewrites the golden files (scripts/update-golden.sh)
set -euo pipefail
mode="${1:-}"; cli="${2:-}"; data="${3:-}"
if [[ "$mode" != check && "$mode" != update ]] || [[ ! -x "$cli" ]] || [[ ! -d "$data" ]]; then
  echo "usage: $0 check|update SECTAVEL_CLI TESTS_DATA_FOLDER [STREAM_NAME]" >&2
  exit 2
fi
golden="$data/golden"

# name and capture (under tests/data/): every real capture the tests use, one per line of
# golden/streams.txt; with ONLY given, that stream alone.
only="${4:-}"
streams=()
while read -r name capture; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  [[ -z "$only" || "$only" == "$name" ]] && streams+=("$name $capture")
done <"$golden/streams.txt"
if [[ -n "$only" && ${#streams[@]} -eq 0 ]]; then
  echo "no stream named $only in $golden/streams.txt" >&2
  exit 2
fi

# The same stream wherever and whenever it runs: the replay's own clock from its fixed default
# start, a fresh program folder, the C locale and UTC.
export LC_ALL=C.UTF-8 TZ=UTC
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A run of ticks that differ only in their time is kept as its first tick and a line that counts
# the rest and gives the last one's time: a capture whose clock jumps a day (the gpsd cold-boot
# log) would otherwise keep 86 000 lines of an idle window.
squeeze_idle_ticks() {
  awk '
    function flush() {
      if (more > 0) printf "# %d more like it, the last at t=%s\n", more, last
      more = 0
    }
    {
      key = $0
      t = ""
      if (match(key, /^\{"t":[0-9]+,"event":"tick"/)) {
        t = substr(key, 6, RLENGTH - 5 - length(",\"event\":\"tick\""))
        sub(/^\{"t":[0-9]+,/, "{", key)
        if (key == previous) { more++; last = t; next }
      }
      flush()
      print
      previous = (t == "") ? "" : key
    }
    END { flush() }'
}

# The stream of one capture, with the program's exit status when it is not 0.
stream() {
  local name="$1" capture="$2" folder="$work/$1"
  mkdir -p "$folder"
  [[ -f "$golden/$name.settings.ini" ]] && cp "$golden/$name.settings.ini" "$folder/settings.ini"
  local status=0
  "$cli" replay --format json --dir "$folder" "$data/$capture" 2>/dev/null | squeeze_idle_ticks || status=$?
  [[ "$status" -eq 0 ]] || echo "# exit status $status"
}

failed=0
for entry in "${streams[@]}"; do
  read -r name capture <<<"$entry"
  actual="$work/$name.jsonl"
  stream "$name" "$capture" >"$actual"
  if [[ "$mode" == update ]]; then
    mkdir -p "$golden"
    cp "$actual" "$golden/$name.jsonl"
    echo "$golden/$name.jsonl: $(wc -l <"$actual") lines"
  elif [[ ! -f "$golden/$name.jsonl" ]]; then
    echo "$name: no golden file $golden/$name.jsonl (make it with scripts/update-golden.sh)"
    failed=1
  elif ! cmp -s "$golden/$name.jsonl" "$actual"; then
    echo "$name: the replay of $capture differs from $golden/$name.jsonl (first differences):"
    diff -u --label "golden/$name.jsonl" --label "now" "$golden/$name.jsonl" "$actual" | head -n 40 || true
    failed=1
  else
    echo "$name: as golden"
  fi
done
exit "$failed"
