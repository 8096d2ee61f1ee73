#!/usr/bin/env bash
# CPU time and peak memory of `sectavel-cli live` over 60 s of a 1 Hz receiver: sectavel-sim
# generates a motorway drive on a pseudo-terminal, the program reads it through the receiver
# thread (80-byte reads, 10 ms polling) and runs its monitor every second.
# Build first: cmake --build build-bench --target sectavel-cli sectavel-sim
set -euo pipefail
cd "$(dirname "$0")/../.."
cli=${SECTAVEL_CLI:-build-bench/tools/cli/sectavel-cli}
sim=${SECTAVEL_SIM:-build-bench/tools/sim/sectavel-sim}
seconds=${SECONDS_TO_RUN:-60}
work=$(mktemp -d)
"$sim" drive 44.50,11.30,120 44.60,11.45,130 44.70,11.60,110 --loop > "$work/sim.out" 2>/dev/null &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
port=$(head -1 "$work/sim.out")
printf '[settaggi]\ncomport=5\ncomportopt=1\nenglish=1\n[ports]\n5=%s\n' "$port" > "$work/settings.ini"
python3 - "$cli" "$work" "$seconds" <<'PY'
import resource, subprocess, sys, time
cli, work, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3])
p = subprocess.Popen([cli, "live", "--format", "json", "--dir", work], stdin=subprocess.PIPE,
                     stdout=subprocess.PIPE, text=True)
p.stdin.write("START\n"); p.stdin.flush()
time.sleep(seconds)
p.stdin.write("EXIT\n"); p.stdin.flush()
out, _ = p.communicate()
ticks = [l for l in out.splitlines() if '"event":"tick"' in l]
u = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = u.ru_utime + u.ru_stime
print(f"run: {seconds} s, {len(ticks)} monitor passes; last: {ticks[-1] if ticks else '-'}")
print(f"CPU time: {cpu:.2f} s ({u.ru_utime:.2f} user + {u.ru_stime:.2f} system) = {100 * cpu / seconds:.2f} % of one core")
print(f"peak memory (max RSS): {u.ru_maxrss / 1024:.1f} MiB")
PY
