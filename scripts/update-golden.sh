#!/usr/bin/env bash
# Rebuilds the golden event streams of the real captures (tests/data/golden/) from sectavel-cli
# built in build/ (configured by scripts/test.sh or by hand). Look at `git diff tests/data/golden`
# before committing: every line that changed is something a driver would now see differently.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -f build/build.ninja ]] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target sectavel-cli
bash tests/tools/cli/golden_event_streams.sh update build/tools/cli/sectavel-cli tests/data
