#!/usr/bin/env bash
# The window beside the programs a driver might run instead, on the same 1 Hz receiver, under Xvfb:
# `sectavel` with automatic search on and off (and, with SECTAVEL_BEFORE naming an older build, that
# one too), xgps + gpsd, cgps + gpsd (in a pseudo-terminal) and foxtrotgps + gpsd. Each program
# reads its own sectavel-sim drive (same route and seed, GGA, GSA, three GSV and RMC a second at
# 9600 baud) on a pseudo-terminal; a peer's gpsd (-N -n -b) reads the drive and serves it alone.
# All run at once; over MEASURE_SECONDS (30), after WARM_SECONDS (15: the radar has turned once)
# the script reads, for each program (a peer summed with its gpsd):
#  - CPU: utime + stime of /proc/PID/stat (all threads), as a share of one core;
#  - wake-ups: voluntary + involuntary context switches summed over /proc/PID/task/*/status;
#  - peak memory: VmHWM of /proc/PID/status at the end (the client's; its gpsd's beside it).
# ROUNDS (5) rounds; the medians are printed. Needs Xvfb, gpsd, gpsd-clients (xgps, cgps) and
# foxtrotgps; foxtrotgps talks to gpsd on localhost:2947, which must be free. A few minutes; not in
# CI. Build first (Release): cmake --build build-bench --target sectavel sectavel-sim
# With DEMO=1 it then plays the demo drive (resources/demo, about five minutes: gantries, banners)
# to `sectavel` and, beside it, to SECTAVEL_BEFORE, and prints the CPU of each over the drive.
set -euo pipefail
cd "$(dirname "$0")/../.."
exe=${SECTAVEL_EXE:-build-bench/app/qt/sectavel}
before=${SECTAVEL_BEFORE:-}
sim=${SECTAVEL_SIM:-build-bench/tools/sim/sectavel-sim}
gpsd=${GPSD:-$(command -v gpsd || echo /usr/sbin/gpsd)}
source scripts/demo-window.sh
work=$(mktemp -d)
trap 'demo_stop_all; rm -rf "$work"' EXIT
demo_start_xvfb "$work"

python3 - "$exe" "$before" "$sim" "$gpsd" "$work" <<'PY'
import glob, os, shutil, signal, socket, statistics, subprocess, sys, time
exe, before, sim, gpsd, work = sys.argv[1:6]
rounds = int(os.environ.get("ROUNDS", "5"))
warm = float(os.environ.get("WARM_SECONDS", "15"))
measure = float(os.environ.get("MEASURE_SECONDS", "30"))
hz = os.sysconf("SC_CLK_TCK")
route = ["drive", "44.50,11.30,120", "44.60,11.45,130", "44.70,11.60,110", "--loop", "--seed", "7"]

def free_port():
    s = socket.socket(); s.bind(("127.0.0.1", 0)); port = s.getsockname()[1]; s.close(); return port

def start_sim(name):
    out = open(os.path.join(work, name + ".sim"), "w")
    p = subprocess.Popen([sim] + route, stdout=out, stderr=subprocess.DEVNULL)
    path = os.path.join(work, name + ".sim")
    for _ in range(100):
        if os.path.getsize(path) > 0: break
        time.sleep(0.05)
    return p, open(path).readline().strip()

def cpu(pid):
    f = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(f[11]) + int(f[12])) / hz

def switches(pid):
    n = 0
    for t in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            n += sum(int(l.split()[1]) for l in open(t) if "ctxt_switches" in l)
        except OSError:
            pass
    return n

def hwm(pid):
    for l in open(f"/proc/{pid}/status"):
        if l.startswith("VmHWM:"): return int(l.split()[1]) / 1024
    return float("nan")

def sectavel(name, program, autos, port):
    d = os.path.join(work, name); rt = d + ".rt"
    shutil.rmtree(d, ignore_errors=True); os.makedirs(d); os.makedirs(rt, mode=0o700, exist_ok=True)
    with open(os.path.join(d, "settings.ini"), "w") as f:
        f.write(f"[settaggi]\ncomport=5\ncomportopt=1\nenglish=1\nautos={autos}\n[view]\nscale=2\n[ports]\n5={port}\n")
    env = dict(os.environ, TMPDIR=d, XDG_RUNTIME_DIR=rt)
    return [subprocess.Popen([program, "--dir", d, "--start"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]

def peer(name, port, client, tcp=None):
    tcp = tcp or free_port()
    g = subprocess.Popen([gpsd, "-N", "-n", "-b", "-S", str(tcp), "-F", os.path.join(work, name + ".sock"), port],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", tcp), timeout=0.2).close(); break
        except OSError:
            time.sleep(0.05)
    home = os.path.join(work, name + ".home"); os.makedirs(home, exist_ok=True)
    env = dict(os.environ, HOME=home, TERM="xterm")
    c = subprocess.Popen([a.replace("TCP", str(tcp)) for a in client], env=env,
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return [c, g]

def client_pid(p):
    # cgps runs inside `script` (it needs a terminal): measure cgps itself.
    if os.path.basename(p.args[0]) != "script": return p.pid
    for _ in range(100):
        kids = open(f"/proc/{p.pid}/task/{p.pid}/children").read().split()
        if kids: return int(kids[0])
        time.sleep(0.05)
    return p.pid

configs = [("sectavel, automatic search on", lambda port: sectavel("on", exe, 1, port)),
           ("sectavel, automatic search off", lambda port: sectavel("off", exe, 0, port))]
if before:
    configs += [("before, automatic search on", lambda port: sectavel("b-on", before, 1, port)),
                ("before, automatic search off", lambda port: sectavel("b-off", before, 0, port))]
configs += [("xgps + gpsd", lambda port: peer("xgps", port, ["xgps", "127.0.0.1:TCP"])),
            ("cgps + gpsd", lambda port: peer("cgps", port, ["script", "-qfc", "cgps 127.0.0.1:TCP", "/dev/null"])),
            ("foxtrotgps + gpsd", lambda port: peer("foxtrotgps", port, ["foxtrotgps"], tcp=2947))]

results = {name: [] for name, _ in configs}
for r in range(rounds):
    running = []
    for name, make in configs:
        s, port = start_sim(name.split()[0] + str(len(running)))
        procs = make(port)
        running.append((name, s, procs))
    time.sleep(warm)
    pids = {name: [client_pid(procs[0])] + [p.pid for p in procs[1:]] for name, _, procs in running}
    start = {n: [(cpu(p), switches(p)) for p in ps] for n, ps in pids.items()}
    t0 = time.monotonic(); time.sleep(measure); dt = time.monotonic() - t0
    for name, ps in pids.items():
        c = sum(cpu(p) - a[0] for p, a in zip(ps, start[name]))
        w = sum(switches(p) - a[1] for p, a in zip(ps, start[name]))
        results[name].append((100 * c / dt, w / dt, hwm(ps[0]), hwm(ps[1]) if len(ps) > 1 else 0.0))
    for name, s, procs in running:
        for p in procs + [s]:
            p.send_signal(signal.SIGTERM)
        for p in procs + [s]:
            try: p.wait(10)
            except subprocess.TimeoutExpired: p.kill(); p.wait()
    print(f"round {r + 1} of {rounds} done", file=sys.stderr)

print(f"{'median of %d rounds, %g s each' % (rounds, measure):32} {'CPU, % of a core':>17} {'wake-ups/s':>11} {'VmHWM, MiB':>11} {'gpsd VmHWM':>11}")
for name, rows in results.items():
    med = [statistics.median(x[i] for x in rows) for i in range(4)]
    g = f"{med[3]:11.1f}" if med[3] else f"{'-':>11}"
    print(f"{name:32} {med[0]:17.2f} {med[1]:11.1f} {med[2]:11.1f} {g}")
PY

[ "${DEMO:-0}" = 1 ] || exit 0
# The demo drive, played to the window (and to SECTAVEL_BEFORE beside it), CPU over the drive.
demo_nmea resources/demo/demo-drive.replay "$work/demo.nmea"
python3 - "$exe" "$before" "$sim" "$work" <<'PY'
import os, subprocess, sys, time
exe, before, sim, work = sys.argv[1:5]
hz = os.sysconf("SC_CLK_TCK")
runs = []
for name, program in [("sectavel", exe)] + ([("before", before)] if before else []):
    out = os.path.join(work, name + "-demo.sim")
    s = subprocess.Popen([sim, "play", os.path.join(work, "demo.nmea")], stdout=open(out, "w"), stderr=subprocess.DEVNULL)
    while os.path.getsize(out) == 0: time.sleep(0.05)
    port = open(out).readline().strip()
    d = os.path.join(work, name + "-demo"); os.makedirs(d); os.makedirs(d + ".rt", mode=0o700)
    subprocess.run(["cp", "-r", "resources/demo/.", d], check=True)
    ini = open(os.path.join(d, "settings.ini")).read().replace("comportopt=0", "comportopt=1")
    open(os.path.join(d, "settings.ini"), "w").write(ini + f"\n[ports]\n7={port}\n[view]\nscale=2\n")
    env = dict(os.environ, TMPDIR=d, XDG_RUNTIME_DIR=d + ".rt")
    w = subprocess.Popen([program, "--dir", d, "--start"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    runs.append((name, s, w))
def cpu(pid):
    f = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(f[11]) + int(f[12])) / hz
t0 = time.monotonic()
last = {}
while any(s.poll() is None for _, s, _ in runs):
    for name, s, w in runs:
        if w.poll() is None: last[name] = cpu(w.pid)
    time.sleep(0.5)
dt = time.monotonic() - t0
for name, s, w in runs:
    print(f"demo drive ({dt:.0f} s), {name}: {last[name]:.2f} s of CPU, {100 * last[name] / dt:.2f} % of a core")
    w.terminate(); w.wait(10)
PY
