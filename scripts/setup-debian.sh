#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Sectavel need. Run as root.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libsimpleini-dev libgeographiclib-dev libcli11-dev nlohmann-json3-dev \
  libgps-dev gpsd gpsd-clients python3-gps \
  libsystemd-dev libsndfile1-dev libasound2-dev dbus python3-dbusmock \
  libosmium2-dev libprotozero-dev zlib1g-dev libbz2-dev libexpat1-dev libcurl4-openssl-dev \
  clang libclang-rt-14-dev librsvg2-bin \
  python3 python3-geographiclib locales \
  qt6-base-dev qt6-svg-dev libglib2.0-dev xvfb xdotool x11-utils imagemagick \
  fonts-liberation2 fonts-liberation fonts-dejavu-core fonts-wine \
  chromium gpsbabel hyperfine strace stress-ng foxtrotgps \
  debhelper dpkg-dev fakeroot lintian desktop-file-utils >/dev/null
# The window's faces and the free fonts that stand in for them (app/qt/Layout.cpp):
#   Tahoma          -> Wine's Tahoma (fonts-wine, metric-compatible; Liberation Sans where absent)
#   Impact          -> Liberation Sans Narrow Bold (fonts-liberation): no free Impact clone exists;
#                      a heavy condensed face, and the average's digits fit their box at every scale
#   Times New Roman -> Liberation Serif (fonts-liberation2, metric-compatible)
#   Verdana         -> DejaVu Sans (fonts-dejavu-core: Bitstream Vera's design, Verdana's widths)

# Locales with a comma as decimal separator, for the tests of locale-following texts.
if ! locale -a 2>/dev/null | grep -qi '^it_IT.utf8$'; then
  $SUDO sed -i -e 's/^# *\(it_IT.UTF-8 UTF-8\)/\1/' -e 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  $SUDO locale-gen >/dev/null
fi
