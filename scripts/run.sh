#!/usr/bin/env bash
# Sets up, builds and shows the demo drive in the window: sectavel-sim plays the drive's receiver
# on a pseudo-terminal and `sectavel` runs on a copy of the demo's program folder, START pressed.
#   - With a display ($DISPLAY or $WAYLAND_DISPLAY): watch the drive; close the window to end.
#   - Without one: the same on a virtual screen (Xvfb) for the length of the drive, with
#     screenshots at the telling moments saved to a folder (the first argument, else a new one).
# Then the headless replay of the same drive prints its events and the table of monitored sections.
# SECTAVEL_LANGUAGE=it shows the window in Italian; SECTAVEL_LIGHTING=night (or day, sun, desktop)
# draws it by night ("Day and night" in the options).
set -euo pipefail
cd "$(dirname "$0")/.."
# SECTAVEL_BUILD=DIR uses the programs already built in DIR (no set-up, no build).
if [ -n "${SECTAVEL_BUILD:-}" ]; then
  build=$SECTAVEL_BUILD
else
  build=build
  bash scripts/setup-debian.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)" --target sectavel sectavel-sim sectavel-cli
fi

source scripts/demo-window.sh
work=$(mktemp -d)
trap 'demo_stop_all; rm -rf "$work"' EXIT

demo_nmea resources/demo/demo-drive.replay "$work/demo.nmea"
headless=0
[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && headless=1
[ "$headless" -eq 1 ] && demo_start_xvfb "$work"
demo_start_sim "$build/tools/sim/sectavel-sim" "$work/demo.nmea" "$work"
demo_program_folder resources/demo "$work/program" "$DEMO_PORT"
[ "${SECTAVEL_LANGUAGE:-en}" = it ] && sed -i 's/^english=.*/english=0/' "$work/program/settings.ini"
[ -n "${SECTAVEL_LIGHTING:-}" ] && printf '\n[view]\nlighting=%s\n' "$SECTAVEL_LIGHTING" >> "$work/program/settings.ini"

if [ "$headless" -eq 0 ]; then
  echo "The demo drive plays in the window (about five minutes); close the window to end."
  TMPDIR="$work" "$build/app/qt/sectavel" --dir "$work/program" --start &
  window=$!
  DEMO_PIDS+=("$window")
  wait "$window" || true
else
  shots=${1:-$(mktemp -d /tmp/sectavel-shots.XXXXXX)}
  mkdir -p "$shots"
  echo "No display: the drive plays on a virtual screen ($DISPLAY) for about five minutes."
  demo_start_window "$build/app/qt/sectavel" "$work" --dir "$work/program" --scale "$DEMO_SCALE" --start
  started=$SECONDS
  # take NAME UNTIL CHECK: a screenshot as soon as CHECK holds, within UNTIL seconds of the start.
  take() {
    while [ $((SECONDS - started)) -le "$2" ]; do
      kill -0 "$DEMO_WINDOW_PID" 2>/dev/null || { echo "the window ended (see $work/sectavel.err)" >&2; return 1; }
      if demo_shot "$work/shot.png" && $3 "$work/shot.png"; then
        mv "$work/shot.png" "$shots/$1.png"
        echo "  $shots/$1.png"
        return 0
      fi
      sleep 0.2
    done
    echo "  ($1: not seen in time)"
  }
  always() { true; }
  led_red() { [ "$(demo_led "$1")" = red ]; }
  sleep 2
  echo "Screenshots:"
  take 1-acquiring 5 always
  take 2-start-gantry 100 demo_is_banner_down
  take 3-over-the-limit 150 led_red
  take 4-end-gantry 320 demo_is_banner_down
  sleep 3
  # About, through the menu: "Menu" on the menu bar, then its second item.
  demo_click 12 -10
  sleep 0.5
  xdotool key Down Down Return
  sleep 1.5
  import -silent -window root -crop "$((240 * DEMO_SCALE))x$(((190 + DEMO_MENU_BAR) * DEMO_SCALE))+${DEMO_WINDOW_X}+${DEMO_WINDOW_Y}" +repage \
    "$shots/5-about.png"
  echo "  $shots/5-about.png"
fi
demo_stop_all

echo
echo "The same drive, replayed headless:"
folder="$work/replay"
cp -r resources/demo/. "$folder/" 2>/dev/null || { mkdir -p "$folder" && cp -r resources/demo/. "$folder/"; }
"$build/tools/cli/sectavel-cli" replay --dir "$folder" resources/demo/demo-drive.replay
echo
echo "The journey log this drive wrote (settings.ini, section [logs]):"
sed -n '/^\[logs\]/,/^\[/p' "$folder/settings.ini" | grep -v '^\[' || true
