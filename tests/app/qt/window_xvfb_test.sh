#!/usr/bin/env bash
# The real window under Xvfb: sectavel-sim plays the demo drive on a pseudo-terminal, START is
# clicked where the button stands on the screen, and the screenshots are read pixel by pixel:
# the average's dark box with white digits, the radar turning while the monitor searches, the
# banner down at the start gantry, the green and then the red LED in the section.
# Usage: window_xvfb_test.sh SECTAVEL SECTAVEL_SIM SOURCE_DIR IMAGES_DIR
# The images of a failing run stay in IMAGES_DIR (printed); a passing run removes them.
set -uo pipefail
exe=$1 sim=$2 source=$3 images=$4
source "$source/scripts/demo-window.sh"

work=$(mktemp -d)
rm -rf "$images" && mkdir -p "$images"
failed=0
finish() {
  demo_stop_all
  if [ "$failed" -ne 0 ]; then
    cp "$work"/*.log "$work"/*.err "$images/" 2>/dev/null || true
    echo "images and logs of this run: $images"
  else
    rm -rf "$images"
  fi
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "FAILED: $*"; failed=1; exit 1; }

demo_start_xvfb "$work" || fail "no virtual screen"
demo_nmea "$source/resources/demo/demo-drive.replay" "$work/demo.nmea"
demo_start_sim "$sim" "$work/demo.nmea" "$work" || fail "no simulated receiver"
demo_program_folder "$source/resources/demo" "$work/program" "$DEMO_PORT"
demo_start_window "$exe" "$work" --dir "$work/program" --scale "$DEMO_SCALE" || fail "no window"

demo_shot "$images/0-before-start.png"
demo_click 28 158  # START
started=$SECONDS
elapsed() { echo $((SECONDS - started)); }

# wait_for NAME UNTIL CHECK: takes shots until CHECK passes on one (kept as NAME.png) or UNTIL
# seconds since START have gone by.
wait_for() {
  local name=$1 until=$2 check=$3 shot=$work/shot.png n=0
  while [ "$(elapsed)" -le "$until" ]; do
    kill -0 "$DEMO_WINDOW_PID" 2>/dev/null || fail "the program ended (see sectavel.err)"
    demo_shot "$shot" || continue
    if $check "$shot"; then mv "$shot" "$images/$name.png"; echo "$name at $(elapsed) s"; return 0; fi
    n=$((n + 1))
    [ $((n % 20)) -eq 0 ] && cp "$shot" "$images/$name-not-yet-$(elapsed)s.png"
    sleep 0.1
  done
  cp "$shot" "$images/$name-last.png" 2>/dev/null
  fail "$name: not seen within $until s of START"
}

acquiring() {  # the grey radar, no average yet
  local r g b
  read -r r g b < <(demo_colour "$1" 153 65 40 40)
  [ $((r > g ? r - g : g - r)) -lt 20 ] && [ $((b > g ? b - g : g - b)) -lt 20 ] || return 1
  [ "$(demo_share "$1" 8 20 75 38 90)" -lt 2 ]
}
radar_then_average() {  # a fix: the radar has turned to the green sweep, the average is written
  [ "$(demo_led "$1")" = other ] || return 1
  local r g b
  read -r r g b < <(demo_colour "$1" 153 65 40 40)
  [ "$g" -gt $((r + 40)) ] || return 1       # green, not the grey radar of acquiring
  read -r r g b < <(demo_colour "$1" 5 62 80 6)
  [ "$b" -lt 110 ] && [ "$r" -lt 40 ] || return 1  # the dark box under the digits
  [ "$(demo_share "$1" 8 20 75 38 90)" -ge 5 ]     # white digits in it
}
banner_down() { demo_is_banner_down "$1"; }
led_green() { [ "$(demo_led "$1")" = green ]; }
led_red() { [ "$(demo_led "$1")" = red ]; }

radar_turns() {  # two shots a second apart: the sweep has moved
  demo_shot "$work/turn.png"
  local changed
  local box=$((88 * DEMO_SCALE))x$((88 * DEMO_SCALE))+$((129 * DEMO_SCALE))+$(((DEMO_MENU_BAR + 41) * DEMO_SCALE))
  convert "$1" -crop "$box" +repage "$work/radar-a.png"
  convert "$work/turn.png" -crop "$box" +repage "$work/radar-b.png"
  changed=$(compare -metric AE -fuzz 10% "$work/radar-a.png" "$work/radar-b.png" null: 2>&1) || true
  [ "${changed%%.*}" -gt 200 ] || { cp "$work/turn.png" "$images/radar-still.png"; return 1; }
}

wait_for 1-acquiring 8 acquiring
wait_for 2-searching 45 radar_then_average
# A monitor pass a second moves the sweep; a loaded machine may hold a pass back, so a few tries
# over some seconds before the radar counts as still.
turned=0
for _ in 1 2 3 4 5 6; do
  sleep 1.2
  if radar_turns "$images/2-searching.png"; then turned=1; break; fi
done
[ "$turned" -eq 1 ] || fail "the radar does not turn while searching"
echo "the radar turns"
wait_for 3-start-gantry-banner 95 banner_down
wait_for 4-green-in-section 105 led_green
wait_for 5-red-over-the-limit 140 led_red
echo "PASSED"
