#!/usr/bin/env bash
# The window on the screens drivers have, as they first see it: a 7-inch car screen of 800 × 480,
# 1024 × 600, a phone held upright (720 × 1440) and on its side (1440 × 720); windowed at the scale
# each screen gets (and at scale 1 where it fits), full screen, and with the options menu open, in
# English and Italian. Each on a virtual screen (Xvfb) of that size; the pictures go to a folder
# (the first argument, else docs/screenshots/screens).
#   SECTAVEL_BUILD=DIR uses the programs built in DIR (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SECTAVEL_BUILD:-build}
out=${1:-docs/screenshots/screens}
mkdir -p "$out"
source scripts/demo-window.sh
work=$(mktemp -d)
trap 'demo_stop_all; rm -rf "$work"' EXIT

shoot() {  # shoot NAME: the whole screen, once the window has drawn
  sleep 1
  import -silent -window root "$out/$1.png"
}

for size in 800x480 1024x600 720x1440 1440x720; do
  for language in en it; do
    demo_start_xvfb "$work" "$size"
    folder="$work/program-$size-$language"
    mkdir -p "$folder"
    english=1
    [ "$language" = it ] && english=0
    printf '[settaggi]\nvelmax=130\ncomport=7\ncomportopt=1\nenglish=%s\n' "$english" > "$folder/settings.ini"
    name="$size-$language"
    for mode in window scale1 fullscreen; do
      args=(--dir "$folder")
      case $mode in
        scale1) [ "$size" = 720x1440 ] && continue; args+=(--scale 1) ;;
        fullscreen) args+=(--fullscreen) ;;
      esac
      demo_start_window "$build/app/qt/sectavel" "$work" "${args[@]}" || { cat "$work/sectavel.err" >&2; exit 1; }
      shoot "$name-$mode"
      if [ "$mode" = window ]; then
        # The options menu, opened from the keyboard: F10, then two to the right.
        xdotool windowfocus --sync "$DEMO_WINDOW" key F10 sleep 0.3 key Right sleep 0.3 key Right || true
        shoot "$name-menu"
      fi
      kill "$DEMO_WINDOW_PID" 2>/dev/null || true
      wait "$DEMO_WINDOW_PID" 2>/dev/null || true
    done
    demo_stop_all
  done
done
echo "pictures in $out"
