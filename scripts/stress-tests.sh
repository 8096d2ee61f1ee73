#!/usr/bin/env bash
# Runs the whole test suite RUNS times (default 5) while stress-ng keeps every core busy, to find
# tests that depend on the machine's pace. Builds in build/ as scripts/test.sh does; the Debian
# packages are installed only when build/ is not configured yet or stress-ng is missing.
# Prints the failed tests of each run and "N passed, M failed" (runs); fails if any run failed.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [RUNS]   (RUNS: how many times the whole suite runs, default 5)" >&2
  exit 2
fi
if [[ ! -f build/build.ninja ]] || ! command -v stress-ng >/dev/null; then
  bash scripts/setup-debian.sh
fi
[[ -f build/build.ninja ]] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cores="$(nproc)"
cmake --build build -j"$cores"

# One CPU worker per core for as long as the runs take (the time-out only bounds a stress-ng
# this script could not stop).
stress-ng --cpu "$cores" --timeout "$((runs * 2))h" --quiet &
stress=$!
stop_stress() {
  kill "$stress" 2>/dev/null || true
  wait "$stress" 2>/dev/null || true
}
trap stop_stress EXIT
trap 'exit 130' INT TERM

passed=0
failed=0
for ((run = 1; run <= runs; run++)); do
  log="build/stress-run-$run.log"
  if ctest --test-dir build --output-on-failure -j"$cores" >"$log" 2>&1; then
    echo "run $run: every test passed"
    passed=$((passed + 1))
  else
    echo "run $run: failed (output in $log):"
    sed -n '/The following tests FAILED:/,$p' "$log" | tail -n +2 | grep -v '^Errors while running' || true
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[[ "$failed" -eq 0 ]]
