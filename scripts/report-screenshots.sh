#!/usr/bin/env bash
# Screenshots of the demo drive's report (sectavel-cli replay --report) and of the journal page it
# leaves ("Show Logs") in headless Chromium, at a desktop's and a phone's width, in English and in
# Italian: docs/screenshots/report-demo.png, report-demo-phone.png, journal-demo.png,
# journal-demo-phone.png and the same in docs/screenshots/it/.
# SECTAVEL_BUILD=DIR takes sectavel-cli from DIR (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SECTAVEL_BUILD:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shot() {  # page width height png
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$work/profile" \
    --screenshot="$4" --window-size="$2,$3" "file://$1" >/dev/null 2>&1
}

for language in en it; do
  folder="$work/$language"
  cp -r resources/demo "$folder"
  [ "$language" = it ] && sed -i 's/^english=1/english=0/' "$folder/settings.ini"
  "$build/tools/cli/sectavel-cli" replay --dir "$folder" --report "$folder/drive.html" \
    "$folder/demo-drive.replay" >/dev/null
  out=docs/screenshots
  [ "$language" = it ] && out=docs/screenshots/it
  shot "$folder/drive.html" 1280 1900 "$out/report-demo.png"
  shot "$folder/drive.html" 390 2250 "$out/report-demo-phone.png"
  echo "$out/report-demo.png $out/report-demo-phone.png"
  # The journal page the drive's SHOWLOGS wrote.
  shot "$folder/logs/SectavelLog.htm" 1280 700 "$out/journal-demo.png"
  shot "$folder/logs/SectavelLog.htm" 390 900 "$out/journal-demo-phone.png"
  echo "$out/journal-demo.png $out/journal-demo-phone.png"
done
