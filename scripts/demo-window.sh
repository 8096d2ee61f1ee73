# Helpers for showing the demo drive in the window, sourced by scripts/run.sh and the window test
# under Xvfb (tests/app/qt/window_xvfb_test.sh). Every process started here is recorded in
# DEMO_PIDS; demo_stop_all stops them (call it from an EXIT trap).
#
# Positions are in the window's logical units (240 × 190 under a menu bar of 24), drawn at
# DEMO_SCALE; the window's place on the screen comes from xdotool.

DEMO_PIDS=()
DEMO_SCALE=${DEMO_SCALE:-2}
DEMO_MENU_BAR=24
DEMO_WINDOW_X=0
DEMO_WINDOW_Y=0

demo_stop_all() {
  local pid
  for pid in "${DEMO_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${DEMO_PIDS[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  DEMO_PIDS=()
}

# demo_start_xvfb WORK [WIDTHxHEIGHT]: a virtual screen (1024 × 768 unless told) on a free display;
# sets DISPLAY.
demo_start_xvfb() {
  local work=$1 size=${2:-1024x768}
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/xvfb.display" >"$work/xvfb.log" 2>&1 &
  DEMO_PIDS+=($!)
  for _ in $(seq 100); do [ -s "$work/xvfb.display" ] && break; sleep 0.1; done
  [ -s "$work/xvfb.display" ] || { echo "Xvfb did not start (see $work/xvfb.log)" >&2; return 1; }
  export DISPLAY=":$(head -1 "$work/xvfb.display")"
  unset WAYLAND_DISPLAY
}

# demo_nmea REPLAY OUT: the receiver's sentences of a scripted drive, as a log the simulator plays.
demo_nmea() { grep '^\$' "$1" > "$2"; }

# demo_start_sim SIM LOG WORK: sectavel-sim playing the log on a pseudo-terminal; sets DEMO_PORT.
demo_start_sim() {
  local sim=$1 log=$2 work=$3
  "$sim" play "$log" --hold >"$work/sim.out" 2>"$work/sim.err" &
  DEMO_PIDS+=($!)
  for _ in $(seq 100); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
  DEMO_PORT=$(head -1 "$work/sim.out")
  [ -n "$DEMO_PORT" ] || { echo "sectavel-sim did not open its port (see $work/sim.err)" >&2; return 1; }
}

# demo_program_folder DEMO FOLDER PORT: a copy of the demo's program folder reading the receiver
# on PORT (COM port 7 mapped to it, the serial port chosen rather than gpsd).
demo_program_folder() {
  local demo=$1 folder=$2 port=$3
  mkdir -p "$folder"
  cp -r "$demo/." "$folder/"
  sed -i 's/^comportopt=.*/comportopt=1/' "$folder/settings.ini"
  printf '\n[ports]\n7=%s\n' "$port" >> "$folder/settings.ini"
}

# demo_start_window EXE WORK ARGS...: the program, its single-instance socket and runtime files
# in WORK; waits for its window and sets DEMO_WINDOW, DEMO_WINDOW_X, DEMO_WINDOW_Y.
demo_start_window() {
  local exe=$1 work=$2
  shift 2
  mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
  TMPDIR="$work" XDG_RUNTIME_DIR="$work/runtime" "$exe" "$@" >"$work/sectavel.out" 2>"$work/sectavel.err" &
  DEMO_WINDOW_PID=$!
  DEMO_PIDS+=($DEMO_WINDOW_PID)
  DEMO_WINDOW=
  for _ in $(seq 200); do
    DEMO_WINDOW=$(xdotool search --onlyvisible --name "^Sectavel 1.7$" 2>/dev/null | head -1) || true
    [ -n "$DEMO_WINDOW" ] && break
    kill -0 "$DEMO_WINDOW_PID" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$DEMO_WINDOW" ] || { echo "the window did not open (see $work/sectavel.err)" >&2; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$DEMO_WINDOW")"
  DEMO_WINDOW_X=$X
  DEMO_WINDOW_Y=$Y
}

# demo_screen_x X / demo_screen_y Y: a logical position of the client area on the screen.
demo_screen_x() { echo $((DEMO_WINDOW_X + $1 * DEMO_SCALE)); }
demo_screen_y() { echo $((DEMO_WINDOW_Y + (DEMO_MENU_BAR + $1) * DEMO_SCALE)); }

# demo_click X Y: a left click at a logical position of the client area.
demo_click() {
  xdotool mousemove "$(demo_screen_x "$1")" "$(demo_screen_y "$2")" sleep 0.1 mousedown 1 sleep 0.1 mouseup 1
}

# demo_shot FILE: the window as it stands on the screen, menu bar included.
demo_shot() {
  local width=$((240 * DEMO_SCALE)) height=$(((190 + DEMO_MENU_BAR) * DEMO_SCALE))
  import -silent -window root -crop "${width}x${height}+${DEMO_WINDOW_X}+${DEMO_WINDOW_Y}" +repage "$1"
}

# demo_colour FILE X Y W H: the average colour of a logical box of a shot, as "R G B" (0-255).
demo_colour() {
  local s=$DEMO_SCALE
  convert "$1" -crop "$(($4 * s))x$(($5 * s))+$(($2 * s))+$(((DEMO_MENU_BAR + $3) * s))" +repage -resize '1x1!' \
    -format '%[fx:round(255*r)] %[fx:round(255*g)] %[fx:round(255*b)]' info:
}

# demo_share FILE X Y W H LOW: the share (0-100) of pixels of a logical box brighter than LOW %.
demo_share() {
  local s=$DEMO_SCALE
  convert "$1" -crop "$(($4 * s))x$(($5 * s))+$(($2 * s))+$(((DEMO_MENU_BAR + $3) * s))" +repage \
    -colorspace gray -threshold "$6%" -format '%[fx:round(100*mean)]' info:
}

# What the pictures show, from their colours.
demo_is_banner_down() {  # the banner's pale yellow across its top, left of the LEDs (by night a dark amber)
  local r g b
  read -r r g b < <(demo_colour "$1" 100 52 40 14)
  { [ "$r" -gt 230 ] && [ "$g" -gt 230 ] && [ "$b" -gt 90 ] && [ "$b" -lt 170 ]; } ||
    { [ "$r" -gt 70 ] && [ "$g" -gt 55 ] && [ "$b" -lt 90 ] && [ "$r" -gt $((b + 35)) ] && [ "$g" -gt $((b + 25)) ]; }
}
demo_led() {  # green, red or other: the colour of the status picture's middle (the radar is a darker green)
  local r g b
  read -r r g b < <(demo_colour "$1" 153 65 40 40)
  if [ "$g" -gt 175 ] && [ "$g" -gt $((r + 80)) ]; then echo green
  elif [ "$r" -gt 175 ] && [ "$r" -gt $((g + 80)) ]; then echo red
  else echo other; fi
}
