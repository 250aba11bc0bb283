#!/bin/sh
# Builds the Debian package and checks it as Debian would: installs the
# checking tools when missing (as root or with sudo), runs the install test
# with every validator present (so it cannot be skipped), makes the package
# with CPack, checks that it holds only files under /usr and nothing from the
# build tree, and runs lintian on it. A lintian error fails; warnings and
# notes are printed.
#
#   scripts/package-test.sh [BUILD_DIR]     (default: build, configured and built)
set -eu

cd "$(dirname "$0")/.."
build=${1:-build}

packages="lintian desktop-file-utils appstream groff-base man-db"
missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo apt-get update
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
  else
    echo "the package check needs these Debian packages; install them, then run this again:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    exit 1
  fi
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build"

ctest --test-dir "$build" -R '^install\.' --output-on-failure >"$build/package-test-ctest.log" 2>&1 || {
  cat "$build/package-test-ctest.log" >&2
  exit 1
}
cat "$build/package-test-ctest.log"
if grep -q 'Skipped' "$build/package-test-ctest.log"; then
  echo "the install test was skipped although its validators are installed" >&2
  exit 1
fi

rm -f "$build"/kelvarin_*.deb
(cd "$build" && cpack --config CPackConfig.cmake -G DEB)
set -- "$build"/kelvarin_*_"$(dpkg --print-architecture)".deb
if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
  echo "cpack made no kelvarin_<version>_$(dpkg --print-architecture).deb in $build" >&2
  exit 1
fi
deb=$1
dpkg-deb --info "$deb"

# Every entry under ./usr/, and none of CMake's or the compiler's leftovers.
dpkg-deb --contents "$deb" | awk '{print $6}' >"$build/package-test-contents"
if grep -v '^\./usr/' "$build/package-test-contents" | grep -qvx '\./'; then
  echo "the package holds files outside /usr:" >&2
  grep -v '^\./usr/' "$build/package-test-contents" | grep -vx '\./' >&2
  exit 1
fi
if grep -E 'CMakeFiles|_CPack_Packages|cmake_install|CMakeCache|\.(o|a|ninja)$' "$build/package-test-contents" >&2; then
  echo "the package holds files from the build tree (above)" >&2
  exit 1
fi

# lintian refuses to be quiet about running as root; that line is not a finding.
status=0
lintian --fail-on error --display-info "$deb" >"$build/package-test-lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$build/package-test-lintian.log" || true
if [ "$status" -ne 0 ]; then
  echo "lintian reports errors on $deb" >&2
  exit 1
fi
echo "package ok: $deb"
