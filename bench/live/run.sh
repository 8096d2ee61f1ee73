#!/usr/bin/env bash
# `sectavel-cli live` beside gpsd on the same 1 Hz receiver. Two sectavel-sim drives with the same
# route and seed, each on its own pseudo-terminal: `sectavel-cli live` reads the first (START on
# a COM port mapped to it), `gpsd -N -n -b` the second (it opens and decodes the port at once,
# without a client). Over the same window of MEASURE_SECONDS (60 by default) the script reads,
# for each program:
#  - CPU: utime + stime of /proc/PID/stat (all threads), as a share of one core;
#  - wake-ups: voluntary + involuntary context switches summed over /proc/PID/task/*/status, per
#    second in all, and per second outside the bursts (the simulator's context switches, sampled
#    every 10 ms, show when a burst is on the line; an interval next to one counts as in it);
#  - system calls: `strace -c -f` on every thread over STRACE_SECONDS (20 by default) after the
#    window, so that tracing does not weigh on the other figures;
#  - peak memory: VmHWM of /proc/PID/status just before the program is ended.
# Build first (Release, in its own folder):
#   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSECTAVEL_TESTS=OFF
#   cmake --build build-bench --target sectavel-cli sectavel-sim
# SECTAVEL_CLI and SECTAVEL_SIM name other builds (an older one, to compare).
set -euo pipefail
cd "$(dirname "$0")/../.."
cli=${SECTAVEL_CLI:-build-bench/tools/cli/sectavel-cli}
sim=${SECTAVEL_SIM:-build-bench/tools/sim/sectavel-sim}
gpsd=${GPSD:-$(command -v gpsd || echo /usr/sbin/gpsd)}
measure=${MEASURE_SECONDS:-60}
trace=${STRACE_SECONDS:-20}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

route=(44.50,11.30,120 44.60,11.45,130 44.70,11.60,110 --loop --seed 7)
"$sim" drive "${route[@]}" > "$work/sim-a.out" 2>/dev/null &
sim_a=$!
pids+=("$sim_a")
"$sim" drive "${route[@]}" > "$work/sim-b.out" 2>/dev/null &
sim_b=$!
pids+=("$sim_b")
for _ in $(seq 50); do [ -s "$work/sim-a.out" ] && [ -s "$work/sim-b.out" ] && break; sleep 0.1; done
port_a=$(head -1 "$work/sim-a.out")
port_b=$(head -1 "$work/sim-b.out")
printf '[settaggi]\ncomport=5\ncomportopt=1\nenglish=1\n[ports]\n5=%s\n' "$port_a" > "$work/settings.ini"

gpsd_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$gpsd" -N -n -b -S "$gpsd_port" -F "$work/gpsd.sock" "$port_b" 2>"$work/gpsd.err" &
gpsd_pid=$!
pids+=("$gpsd_pid")

python3 - "$cli" "$work" "$measure" "$trace" "$gpsd_pid" "$sim_a" "$sim_b" <<'PY'
import glob, os, signal, subprocess, sys, time

cli, work, measure, trace = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
gpsd_pid, sim_a, sim_b = int(sys.argv[5]), int(sys.argv[6]), int(sys.argv[7])
hz = os.sysconf("SC_CLK_TCK")

def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / hz  # utime, stime: fields 14 and 15

def switches(pid):
    total = 0
    for status in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            with open(status) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return total

def status_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0

live = subprocess.Popen([cli, "live", "--format", "json", "--dir", work], stdin=subprocess.PIPE,
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
live.stdin.write("START\n"); live.stdin.flush()
time.sleep(5)  # the first blocks, gpsd's hunt for the line's speed and protocol

programs = {"sectavel-cli live": live.pid, "gpsd": gpsd_pid}
sims = {"sectavel-cli live": sim_a, "gpsd": sim_b}
first = {n: (cpu_seconds(p), switches(p)) for n, p in programs.items()}
samples = {n: [] for n in programs}  # (own switches, the simulator switched, seconds) per interval
prev = {n: (switches(p), switches(sims[n])) for n, p in programs.items()}
start = last = time.monotonic()
while last - start < measure:
    time.sleep(0.01)
    now = time.monotonic()
    for n, p in programs.items():
        own, line = switches(p), switches(sims[n])
        samples[n].append((own - prev[n][0], line != prev[n][1], now - last))
        prev[n] = (own, line)
    last = now
elapsed = last - start
figures = {}
for n, p in programs.items():
    cpu, sw = cpu_seconds(p) - first[n][0], switches(p) - first[n][1]
    s = samples[n]
    # An interval is outside the bursts when the simulator slept through it and its neighbours.
    outside = [i for i in range(1, len(s) - 1) if not (s[i - 1][1] or s[i][1] or s[i + 1][1])]
    figures[n] = {"cpu": 100 * cpu / elapsed, "wake": sw / elapsed,
                  "quiet": sum(s[i][0] for i in outside) / elapsed,
                  "quiet_share": sum(s[i][2] for i in outside) / elapsed}

for n, p in programs.items():
    tids = [t.rsplit("/", 1)[1] for t in glob.glob(f"/proc/{p}/task/*")]
    out = os.path.join(work, f"strace-{p}.txt")
    args = ["strace", "-c", "-f", "-o", out]
    for t in tids:
        args += ["-p", t]
    tracer = subprocess.Popen(args, stderr=subprocess.DEVNULL)
    time.sleep(trace)
    tracer.send_signal(signal.SIGINT)
    tracer.wait()
    calls = None
    with open(out) as f:
        for line in f:
            parts = line.split()
            if parts and parts[-1] == "total":
                calls = int(parts[3]) if len(parts) >= 5 else None
    figures[n]["syscalls"] = calls / trace if calls is not None else float("nan")
    figures[n]["hwm"] = status_kib(p, "VmHWM") / 1024

live.stdin.write("EXIT\n"); live.stdin.flush()
out, _ = live.communicate(timeout=30)
ticks = [l for l in out.splitlines() if '"event":"tick"' in l]

print(f"window: {elapsed:.0f} s (system calls over {trace} s after it); "
      f"sectavel-cli live ran {len(ticks)} monitor passes")
print(f"{'figure':34} {'sectavel-cli live':>18} {'gpsd':>10}")
rows = [("CPU, % of one core", "cpu", "{:.2f}"), ("wake-ups per second", "wake", "{:.1f}"),
        ("wake-ups per second outside bursts", "quiet", "{:.1f}"),
        ("system calls per second", "syscalls", "{:.1f}"), ("peak memory (VmHWM), MiB", "hwm", "{:.1f}")]
for label, key, form in rows:
    print(f"{label:34} {form.format(figures['sectavel-cli live'][key]):>18} {form.format(figures['gpsd'][key]):>10}")
print(f"(time outside bursts: {100 * figures['gpsd']['quiet_share']:.0f} % of the window)")
PY
