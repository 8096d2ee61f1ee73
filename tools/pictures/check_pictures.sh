#!/usr/bin/env bash
# Renders the main window's pictures (resources/pictures/) at 1x and 3x and puts them on contact
# sheets, on the window's own background colour, for a look after any picture was changed:
#
#   tools/pictures/check_pictures.sh [OUTDIR]        (default /tmp/pictures-check)
#
# Two renderers: rsvg-convert (Debian's librsvg2-bin; ImageMagick's convert when it is missing) for
# the drawing as an SVG viewer shows it, and Qt's own SVG renderer, as the program draws it, loaded
# through the compiled pictures.qrc by each picture's name. The Qt pass needs qt6-base-dev,
# qt6-svg-dev and a C++ compiler; it is skipped with a note when they are missing. Its exit code
# tells whether every name of the .qrc loads.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
pics="$root/resources/pictures"
out=${1:-/tmp/pictures-check}
background="#DECEC6"  # the main window's colour, RGB (222, 206, 198)

rm -rf "$out/rsvg" "$out/qt"
mkdir -p "$out/rsvg/1x" "$out/rsvg/3x" "$out/qt" "$out/bin"
status=0

# --- the SVG viewer's rendering -----------------------------------------------------------------
for svg in "$pics"/*.svg; do
  name=$(basename "$svg" .svg)
  for scale in 1 3; do
    png="$out/rsvg/${scale}x/$name.png"
    if command -v rsvg-convert >/dev/null; then
      rsvg-convert --zoom "$scale" -o "$png" "$svg"
    else
      convert -background none -density $((96 * scale)) "$svg" "$png"
    fi
  done
done

# --- Qt's rendering, by name through the resource file --------------------------------------------
rcc=""
for candidate in /usr/lib/qt6/libexec/rcc /usr/lib/qt6/bin/rcc "$(command -v rcc6 || true)"; do
  [ -n "$candidate" ] && [ -x "$candidate" ] && { rcc=$candidate; break; }
done
if [ -n "$rcc" ] && pkg-config --exists Qt6Svg Qt6Gui && command -v c++ >/dev/null; then
  tool="$out/bin/render_qtsvg"
  if [ ! -x "$tool" ] || [ "$here/render_qtsvg.cpp" -nt "$tool" ]; then
    # shellcheck disable=SC2046  # pkg-config prints several words on purpose
    c++ -std=c++17 -O1 -fPIC -o "$tool" "$here/render_qtsvg.cpp" $(pkg-config --cflags --libs Qt6Svg Qt6Gui Qt6Core)
  fi
  "$rcc" --binary "$pics/pictures.qrc" -o "$out/bin/pictures.rcc"
  if ! QT_QPA_PLATFORM=offscreen "$tool" "$out/bin/pictures.rcc" /pictures "$out/qt" 1 3 >"$out/qt/names.txt"; then
    echo "check_pictures: a picture of pictures.qrc does not load in Qt (see above)" >&2
    status=1
  fi
  echo "Qt loaded $(wc -l <"$out/qt/names.txt") pictures by name (list in $out/qt/names.txt)"
else
  echo "check_pictures: no rcc, Qt6Svg or C++ compiler here, so Qt's rendering is skipped" >&2
fi

# --- contact sheets ---------------------------------------------------------------------------------
order="splash ledGrigio ledVerde ledRosso radar_88_88_grey radar_88_88_1 radar_88_88_2 radar_88_88_3
radar_88_88_4 radar_88_88_5 radar_88_88_6 radar_88_88_7 radar_88_88_8 radar_88_88_9 ledBlu cartello
start start_d stop stop_d close close_d savepos savepos_d"
sheet() {  # renderer scale columns
  local dir="$out/$1" files=() n
  for n in $order; do
    [ -f "$dir/${2}x/$n.png" ] && files+=("$dir/${2}x/$n.png")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  montage -background "$background" -font DejaVu-Sans -fill black -pointsize $((6 + 3 * $2)) -label "%t" \
    "${files[@]}" -tile "${3}x" -geometry "$((88 * $2))x$((88 * $2))>+$((6 * $2))+$((4 * $2))" "$out/sheet-$1-${2}x.png"
  echo "$out/sheet-$1-${2}x.png"
}
# The pictures at their places in the 240 x 190 window (picture, left, top), with the white
# speed-limit box inside the sign, to judge them beside each other as a driver sees them.
places="ledBlu 129 13
radar_88_88_3 129 41
cartello 179 0
start 3 133
stop 64 133
close 129 141
savepos 186 141"
window() {  # renderer scale
  local dir="$out/$1/${2}x" args=() name x y
  [ -f "$dir/start.png" ] || return 0
  while read -r name x y; do
    args+=("$dir/$name.png" -geometry "+$((x * $2))+$((y * $2))" -composite)
  done <<<"$places"
  convert -size "$((240 * $2))x$((190 * $2))" "xc:$background" "${args[@]}" \
    -fill white -stroke "#7a7a7a" -draw "rectangle $((187 * $2)),$((11 * $2)) $((211 * $2 - 1)),$((28 * $2 - 1))" \
    "$out/window-$1-${2}x.png"
  echo "$out/window-$1-${2}x.png"
}

for renderer in rsvg qt; do
  [ "$renderer" = rsvg ] || [ -s "$out/qt/names.txt" ] || continue
  sheet "$renderer" 1 8
  sheet "$renderer" 3 6
  window "$renderer" 1
  window "$renderer" 3
done
exit "$status"
