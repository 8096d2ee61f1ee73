#!/usr/bin/env bash
# bench/window/memory.sh [EXE] [autos] [seconds]: the window on a virtual screen (Xvfb) at scale 2,
# START pressed on a sectavel-sim drive at 1 Hz (automatic search on unless autos is 0); after WARM
# seconds (15) it counts each thread's context switches over `seconds` (30) and prints VmHWM at the
# end. KEEP=FILE saves /proc/PID/smaps then; WRAP runs the window under another program (heaptrack).
# Build `sectavel` and `sectavel-sim` in Release in build-bench first (SIM names another simulator).
set -euo pipefail
cd "$(dirname "$0")/../.."
exe=${1:-build-bench/app/qt/sectavel}; autos=${2:-1}; secs=${3:-30}
sim=${SIM:-build-bench/tools/sim/sectavel-sim}
source scripts/demo-window.sh
work=$(mktemp -d); trap 'demo_stop_all; rm -rf "$work"' EXIT
demo_start_xvfb "$work"
$sim drive 44.50,11.30,120 44.60,11.45,130 44.70,11.60,110 --loop --seed 7 > $work/sim.out 2>/dev/null & DEMO_PIDS+=($!)
for _ in $(seq 100); do [ -s $work/sim.out ] && break; sleep 0.05; done
port=$(head -1 $work/sim.out)
d=$work/d; mkdir -p $d $d.rt; chmod 700 $d.rt
printf "[settaggi]\ncomport=5\ncomportopt=1\nenglish=1\nautos=$autos\n[view]\nscale=2\n[ports]\n5=$port\n" > $d/settings.ini
TMPDIR=$d XDG_RUNTIME_DIR=$d.rt ${WRAP:-} $exe --dir $d --start >/dev/null 2>$work/err & pid=$!; DEMO_PIDS+=($pid)
sleep ${WARM:-15}
snap() { for t in /proc/$pid/task/*; do echo "$(basename $t) $(tr " " _ < $t/comm) $(grep ctxt $t/status | awk '{print $2}' | tr '\n' ' ')"; done; }
snap > $work/a; sleep $secs; snap > $work/b
grep VmHWM /proc/$pid/status
join <(sort $work/a) <(sort $work/b) | awk -v s=$secs '{v=($6-$3)/s; n=($7-$4)/s; tv+=v; tn+=n; printf "%-8s %-16s vol %.2f/s invol %.2f/s\n",$1,$2,v,n} END {printf "total vol %.2f invol %.2f sum %.2f\n",tv,tn,tv+tn}'
if [ -n "${KEEP:-}" ]; then cp /proc/$pid/smaps $KEEP; fi
