#!/usr/bin/env bash
# The window against the program without one: time from exec to the first painted frame of
# `sectavel` (best and median of five starts on a virtual screen), and the peak memory (VmHWM) of
# each over 60 s of a 1 Hz receiver: sectavel-sim drives a motorway route on a pseudo-terminal,
# read by `sectavel --start` (window open under Xvfb) and by `sectavel-cli live` in turn.
# Needs Xvfb. Build first: cmake --build build-bench --target sectavel sectavel-cli sectavel-sim
set -euo pipefail
cd "$(dirname "$0")/../.."
exe=${SECTAVEL_EXE:-build-bench/app/qt/sectavel}
cli=${SECTAVEL_CLI:-build-bench/tools/cli/sectavel-cli}
sim=${SECTAVEL_SIM:-build-bench/tools/sim/sectavel-sim}
seconds=${SECONDS_TO_RUN:-60}
source scripts/demo-window.sh
work=$(mktemp -d)
trap 'demo_stop_all; rm -rf "$work"' EXIT
demo_start_xvfb "$work"
"$sim" drive 44.50,11.30,120 44.60,11.45,130 44.70,11.60,110 --loop > "$work/sim.out" 2>/dev/null &
DEMO_PIDS+=($!)
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
port=$(head -1 "$work/sim.out")
python3 - "$exe" "$cli" "$work" "$port" "$seconds" <<'PY'
import os, shutil, statistics, subprocess, sys, time
exe, cli, work, port, seconds = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
settings = f"[settaggi]\ncomport=5\ncomportopt=1\nenglish=1\n[view]\nscale=2\n[ports]\n5={port}\n"

def folder(name):
    path = os.path.join(work, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    with open(os.path.join(path, "settings.ini"), "w") as f:
        f.write(settings)
    return path

def env(name):
    e = dict(os.environ, TMPDIR=folder(name), SECTAVEL_REPORT_FIRST_FRAME="1")
    runtime = os.path.join(e["TMPDIR"], "runtime")
    os.makedirs(runtime, mode=0o700)
    e["XDG_RUNTIME_DIR"] = runtime
    return e

def peak(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")

frames = []
for n in range(5):
    e = env(f"run{n}")
    start = time.monotonic()
    p = subprocess.Popen([exe, "--dir", folder(f"dir{n}")], env=e, stderr=subprocess.PIPE, text=True)
    for line in p.stderr:
        if line.startswith("first frame "):
            frames.append((float(line.split()[2]) - start) * 1000)
            break
    p.terminate()
    p.wait(10)

e = env("window")
window = subprocess.Popen([exe, "--dir", folder("window-dir"), "--start"], env=e,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(seconds)
window_peak = peak(window.pid)
window.terminate()
window.wait(10)

live = subprocess.Popen([cli, "live", "--format", "json", "--dir", folder("live-dir")], stdin=subprocess.PIPE,
                        stdout=subprocess.DEVNULL, text=True)
live.stdin.write("START\n"); live.stdin.flush()
time.sleep(seconds)
live_peak = peak(live.pid)
live.stdin.write("EXIT\n"); live.stdin.flush()
live.wait(10)

print(f"{'':36} {'sectavel (window, Xvfb)':>24} {'sectavel-cli live':>18}")
print(f"{'exec to first painted frame, best':36} {min(frames):21.0f} ms {'-':>18}")
print(f"{'exec to first painted frame, median':36} {statistics.median(frames):21.0f} ms {'-':>18}")
print(f"{'peak memory (VmHWM) over %d s' % seconds:36} {window_peak:20.1f} MiB {live_peak:14.1f} MiB")
PY
