#!/usr/bin/env bash
# Sets up, builds and runs Sectavel's main job headless: the replay of the demo drive, printing
# the readable report (every event, then the table of monitored sections).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target sectavel-cli
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp -r resources/demo/. "$folder/"
build/tools/cli/sectavel-cli replay --dir "$folder" resources/demo/demo-drive.replay
echo
echo "The journey log this drive wrote (settings.ini, section [logs]):"
sed -n '/^\[logs\]/,/^\[/p' "$folder/settings.ini" | grep -v '^\[' || true
