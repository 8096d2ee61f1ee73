#!/usr/bin/env bash
# The Debian package as a user meets it. Builds it (scripts/build-deb.sh), installs it with apt,
# and as an ordinary user (not root) starts the installed window under Xvfb from a folder outside
# the source tree, with a clean environment (after checking the installed desktop entry with
# Debian's desktop-file-validate):
#   1. the first start: the window opens with its pictures, and at exit settings.ini lands in
#      ~/.config/sectavel/ (made by the program);
#   2. START on a serial port of the group dialout, the user not a member: the window shows why
#      and what to do (a box), standard error says the same, and the start sound was found in
#      /usr/share/sectavel/sounds;
#   3. the user joins dialout (as the hint says) and logs in again: START opens the port;
#   4. reinstalling, removing, installing again and purging the package leave the user's folder as
#      it was.
# Nothing of the build or source tree may be opened by the installed program. Run as root on a
# Debian 12 machine that may be changed (it installs and removes the package, adds a user).
# Usage: scripts/test-package.sh [DEB]   (DEB: a package built before; else it is built here)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
[ "$(id -u)" -eq 0 ] || { echo "run as root: the test installs the package and adds a user" >&2; exit 2; }

if [ $# -ge 1 ]; then
  deb=$(realpath "$1")
else
  bash scripts/build-deb.sh
  deb=$(ls "$top"/build-deb/sectavel_*.deb | head -1)
fi
echo "== package: $deb =="

user=sectavel-pkgtest
work=$(mktemp -d /tmp/sectavel-pkgtest.XXXXXX)
chmod 755 "$work"
pids=()
failed=1
finish() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$failed" -ne 0 ]; then
    echo "logs and shots of this run: $work"
  else
    rm -rf "$work"
  fi
}
trap finish EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# ---- install -------------------------------------------------------------------------------------
# The maintainer scripts (if any) must not reach into users' folders.
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm; do
  [ -f "$work/control/$script" ] || continue
  if grep -nE 'home|\.config|XDG_|~' "$work/control/$script"; then fail "$script touches users' folders"; fi
done
apt-get install -y -qq "$deb" >/dev/null
for file in /usr/bin/sectavel /usr/bin/sectavel-cli /usr/bin/sectavel-gantries /usr/bin/sectavel-sim \
            /usr/share/sectavel/sounds/start.WAV /usr/share/sectavel/demo/demo-drive.replay \
            /usr/share/applications/io.github.sectavel.Sectavel.desktop \
            /usr/share/metainfo/io.github.sectavel.Sectavel.metainfo.xml \
            /usr/share/icons/hicolor/scalable/apps/sectavel.svg /usr/share/man/man1/sectavel.1.gz; do
  [ -e "$file" ] || fail "$file is not installed"
done
echo "installed: $(dpkg-query -W -f='${Package} ${Version}' sectavel)"
# libcurl is bound at the first request, not linked (the window does not carry it through a drive),
# so shlibs cannot see it: the package names it itself.
ldd /usr/bin/sectavel /usr/bin/sectavel-gantries | grep -E 'libcurl|libgnutls|libkrb5' && fail "the programs link libcurl"
dpkg-deb -f "$deb" Depends | grep -qw libcurl4 || fail "the package does not depend on libcurl4"
# The desktop entry as Debian 12's own validator reads it (lintian does not run it); its warnings
# are faults too.
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (package desktop-file-utils)"
validation=$(desktop-file-validate /usr/share/applications/io.github.sectavel.Sectavel.desktop 2>&1) ||
  fail "the desktop entry is not valid: $validation"
[ -z "$validation" ] || fail "the desktop entry has warnings: $validation"

# ---- an ordinary user, a virtual screen ----------------------------------------------------------
userdel -r "$user" >/dev/null 2>&1 || true
useradd -m -s /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
id -nG "$user" | grep -qw dialout && fail "$user is in dialout from the start"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac 3>"$work/xvfb.display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/xvfb.display" ] && break; sleep 0.1; done
display=":$(head -1 "$work/xvfb.display")"

# as_user COMMAND...: the command as the user, in a clean login-like environment, from /tmp.
as_user() {
  runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin \
    DISPLAY="$display" LANG=C.UTF-8 XDG_RUNTIME_DIR="$work/runtime-$user" sh -c 'cd /tmp && exec "$@"' sh "$@"
}
install -d -m 700 -o "$user" "$work/runtime-$user"

# start_window NAME ARGS...: the installed sectavel as the user under strace (files it opens in
# NAME.trace) on a session bus of its own, as a desktop gives; waits for the main window; sets
# window and window_pid.
start_window() {
  local name=$1
  shift
  install -m 644 -o "$user" /dev/null "$work/$name.trace"
  as_user dbus-run-session -- strace -f -qq -e trace=openat,open,execve -o "$work/$name.trace" /usr/bin/sectavel --scale 2 "$@" \
    >"$work/$name.out" 2>"$work/$name.err" &
  window_pid=$!
  pids+=($window_pid)
  window=
  for _ in $(seq 300); do
    window=$(DISPLAY=$display xdotool search --onlyvisible --name '^Sectavel 1.7$' 2>/dev/null | head -1) || true
    [ -n "$window" ] && break
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$window" ] || fail "$name: the window did not open (see $work/$name.err)"
}

# end_window NAME: SIGTERM ends the program as the close box does (settings saved).
end_window() {
  local pid
  pid=$(grep -m1 -E '^[0-9]+ +execve\("/usr/bin/sectavel"' "$work/$1.trace" | awk '{print $1}') || true
  [ -n "$pid" ] || fail "$1: no process of the program in $1.trace"
  kill -TERM "$pid"
  for _ in $(seq 100); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$window_pid" 2>/dev/null && fail "$1: the program did not end on SIGTERM"
  wait "$window_pid" || true
}

# no_source_tree NAME: the run opened nothing of the source or build tree.
no_source_tree() {
  if grep -F "\"$top" "$work/$1.trace" | grep -v ENOENT | head -3 | grep .; then
    fail "$1: the installed program opened files of the source tree $top"
  fi
}

# ---- 1. the first start ----------------------------------------------------------------------
[ -e "$home/.config/sectavel" ] && fail "the user's folder exists before the first start"
start_window first
sleep 2
DISPLAY=$display import -silent -window "$window" "$work/first.png"
# The START button (a green picture) and the splash: colours, not the plain boxes a build without
# its pictures draws.
read -r r g b < <(convert "$work/first.png" -crop 12x20+18+350 +repage -resize '1x1!' \
  -format '%[fx:round(255*r)] %[fx:round(255*g)] %[fx:round(255*b)]\n' info:)
echo "START button colour: $r $g $b"
[ "$g" -gt $((r + 60)) ] && [ "$g" -gt $((b + 60)) ] || fail "the START button is not its green picture (first.png)"
colours=$(convert "$work/first.png" -format '%k' info:)
echo "distinct colours in the window: $colours"
[ "$colours" -gt 200 ] || fail "the window looks bare ($colours colours): pictures missing?"
end_window first
[ -f "$home/.config/sectavel/settings.ini" ] || fail "no settings.ini in ~/.config/sectavel after the first start"
[ "$(stat -c %U "$home/.config/sectavel/settings.ini")" = "$user" ] || fail "settings.ini is not the user's"
no_source_tree first
echo "1. first start: window open, settings in ~/.config/sectavel/"

# ---- 2. a port of the group dialout --------------------------------------------------------------
grep '^\$' /usr/share/sectavel/demo/demo-drive.replay > "$work/demo.nmea"
/usr/bin/sectavel-sim play "$work/demo.nmea" --hold >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
port=$(head -1 "$work/sim.out")
[ -n "$port" ] || fail "sectavel-sim did not open its port"
chown root:dialout "$port"
chmod 0660 "$port"
as_user sh -c "printf '[settaggi]\ncomportopt=1\nenglish=1\ncomport=7\n[ports]\n7=%s\n[logs]\n01/05/26 08:04:32=01/05/26 08:01:00;45.1;10.1;45.2;10.2;127;7;1\n' '$port' > ~/.config/sectavel/settings.ini"

start_window denied --start
box=
for _ in $(seq 100); do
  box=$(DISPLAY=$display xdotool search --onlyvisible --name '^Serial port$' 2>/dev/null | head -1) || true
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "no box tells why the port did not open (see $work/denied.err)"
DISPLAY=$display import -silent -window root "$work/denied.png"
grep -F "Cannot open $port: Permission denied" "$work/denied.err" >/dev/null || fail "standard error does not say why (denied.err)"
grep -F 'sudo adduser $USER dialout' "$work/denied.err" >/dev/null || fail "standard error does not name the group dialout"
grep -E 'openat\(.*"/usr/share/sectavel/sounds/start.WAV", [^)]*\) = [0-9]+' "$work/denied.trace" >/dev/null ||
  fail "the start sound was not found in /usr/share/sectavel/sounds (denied.trace)"
DISPLAY=$display xdotool key --window "$box" Return || true
sleep 1
end_window denied
no_source_tree denied
echo "2. port of group dialout: box and standard error tell why; sounds found"
sed -n '/Cannot open/,/log in again/p' "$work/denied.err" | sed 's/^/   /'

# ---- 3. joining the group, as the hint says ------------------------------------------------------
adduser --quiet "$user" dialout
start_window joined --start
sleep 4
grep -F "Cannot open" "$work/joined.err" && fail "after joining dialout the port is still refused"
grep -E "openat\(.*\"$port\", [^)]*\) = [0-9]+" "$work/joined.trace" >/dev/null || fail "the port was not opened after joining"
end_window joined
echo "3. after joining dialout and a new login, START opens the port"

# ---- 4. reinstall, remove, purge: the user's files stay ------------------------------------------
grep -q '^01/05/26 08:04:32=' "$home/.config/sectavel/settings.ini" || fail "the journal record is gone after the runs"
before=$(cd "$home/.config/sectavel" && find . -type f -exec sha256sum {} + | sort)
apt-get install -y -qq --reinstall "$deb" >/dev/null
apt-get remove -y -qq sectavel >/dev/null
[ -e /usr/bin/sectavel ] && fail "remove left /usr/bin/sectavel"
apt-get install -y -qq "$deb" >/dev/null
apt-get purge -y -qq sectavel >/dev/null
[ -e /usr/share/sectavel ] && fail "purge left /usr/share/sectavel"
dpkg-query -W -f='${db:Status-Abbrev}' sectavel 2>/dev/null | grep -q '^ii' && fail "purge left the package installed"
after=$(cd "$home/.config/sectavel" && find . -type f -exec sha256sum {} + | sort)
[ "$before" = "$after" ] || fail "the user's folder changed across reinstall, remove and purge"
echo "4. reinstall, remove, install and purge left ~/.config/sectavel as it was"

userdel -r "$user" >/dev/null 2>&1 || true
failed=0
echo "package test passed"
