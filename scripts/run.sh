#!/usr/bin/env bash
# Sets up, builds and runs Sectavel's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
echo "Sectavel's monitor core is built. The headless replay of a recorded drive comes next."
