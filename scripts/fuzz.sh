#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) in build-fuzz and
# runs each for SECONDS (default 30) over a copy of its seed corpus, fuzz/corpus/<name>/. Any crash,
# leak, sanitizer report or broken property fails the run; the input that caused it is kept in
# build-fuzz/findings/<name>/ and can be replayed with: build-fuzz/fuzz/fuzz_<name> <file>
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-30}"
case "$SECONDS_EACH" in '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;; esac

if ! command -v clang++ >/dev/null; then
  echo "clang++ is missing: run scripts/setup-debian.sh (clang, libclang-rt-14-dev)" >&2
  exit 1
fi

TARGETS=(nmea replay_script settings_file gantry_rows osm_import)
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DSECTAVEL_FUZZ=ON -DSECTAVEL_TESTS=OFF -DSECTAVEL_BENCH=OFF "${LAUNCHER[@]}" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${TARGETS[@]/#/fuzz_}"

# The settings and importer targets write a file per input: a memory-backed folder spares the disk.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

failed=()
for name in "${TARGETS[@]}"; do
  work="build-fuzz/corpus/$name" findings="build-fuzz/findings/$name" log="build-fuzz/findings/$name.log"
  rm -rf "$work" && mkdir -p "$work" "$findings"
  # The seeds, without the licence notes that travel with them.
  find "fuzz/corpus/$name" -maxdepth 1 -type f ! -name 'COPYING*' ! -name 'LICEN[CS]E*' ! -name 'README*' \
    -exec cp {} "$work/" \;
  dict=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
  # SECTAVEL_FUZZ_SEED fixes the mutations' random seed, so that a run can be repeated as it went.
  [ -n "${SECTAVEL_FUZZ_SEED:-}" ] && dict+=(-seed="$SECTAVEL_FUZZ_SEED")
  echo "== fuzz_$name: ${SECONDS_EACH} s =="
  if "build-fuzz/fuzz/fuzz_$name" "${dict[@]}" -max_total_time="$SECONDS_EACH" -timeout=30 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$findings/" "$work" >"$log" 2>&1; then
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units)' "$log" || true
  else
    tail -n 40 "$log"
    echo "fuzz_$name failed: the input is in $findings/, the whole output in $log" >&2
    failed+=("$name")
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzers that failed: ${failed[*]}" >&2
  exit 1
fi
echo "every fuzzer ran ${SECONDS_EACH} s without a finding"
