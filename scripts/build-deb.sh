#!/usr/bin/env bash
# Builds the Debian package with Debian's own tools (dpkg-buildpackage, debhelper) from a clean
# copy of the source tree and leaves it in build-deb/: build-deb/sectavel_<version>_<arch>.deb.
# Installs the build dependencies first when some are missing (scripts/setup-debian.sh; as root or
# with sudo). ccache is used when it is installed (CCACHE_DIR, default ~/.ccache).
# Install the result with: sudo apt install ./build-deb/sectavel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
out=$top/build-deb

if ! dpkg-checkbuilddeps debian/control >/dev/null 2>&1; then
  echo "== installing the build dependencies (scripts/setup-debian.sh) =="
  bash scripts/setup-debian.sh
  dpkg-checkbuilddeps debian/control
fi

version=$(dpkg-parsechangelog -S Version)
stage=$out/sectavel-$version
rm -rf "$stage" "$out"/sectavel_* "$out"/sectavel-dbgsym_*
mkdir -p "$stage"
# The files of the project as they stand (committed or not), without build folders.
git ls-files -z --cached --others --exclude-standard | xargs -0 -I{} sh -c 'test -e "$1" && printf "%s\0" "$1"' _ {} |
  tar -c --null -T - | tar -x -C "$stage"

if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.ccache} CCACHE_BASEDIR=$stage
fi
echo "== dpkg-buildpackage in $stage =="
(cd "$stage" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage -us -uc -b)

echo "== lintian =="
lintian --fail-on error --info "$out"/sectavel_"${version}"_*.changes || { echo "lintian reports errors" >&2; exit 1; }
rm -rf "$stage"
ls "$out"/sectavel_"${version}"_*.deb
