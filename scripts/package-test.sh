#!/bin/sh
# Builds the Debian package and checks it as Debian would: installs the
# checking tools when missing (as root or with sudo), runs the install test
# with every validator present (so it cannot be skipped), makes the package
# with CPack, checks that it holds only files under /usr and nothing from the
# build tree, and runs lintian on it. A lintian error or warning fails;
# notes are printed.
#
#   scripts/package-test.sh [BUILD_DIR]     (default: build-package)
#
# The package is made by `scripts/build.sh package BUILD_DIR`, with Debian's
# own build flags, so a BUILD_DIR used for other builds takes those flags.
set -eu

cd "$(dirname "$0")/.."
build=${1:-build-package}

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

# The build's closing hint names the command this user can run: sudo only
# for a user who is not root.
mkdir -p "$build"
{ scripts/build.sh package "$build"; echo $? >"$build/package-build.status"; } 2>&1 | tee "$build/package-build.log"
[ "$(cat "$build/package-build.status")" = 0 ] || exit 1
hint="  sudo apt-get install ./"
[ "$(id -u)" = 0 ] && hint="  apt-get install ./"
grep -q "^$hint$build/kelvarin_.*\.deb$" "$build/package-build.log" || {
  echo "the package build's closing hint is not '${hint}…' for this user" >&2
  exit 1
}

ctest --test-dir "$build" -R '^install\.' --output-on-failure >"$build/package-test-ctest.log" 2>&1 || {
  cat "$build/package-test-ctest.log" >&2
  exit 1
}
cat "$build/package-test-ctest.log"
if grep -q 'Skipped' "$build/package-test-ctest.log"; then
  echo "the install test was skipped although its validators are installed" >&2
  exit 1
fi

deb=$(ls "$build"/kelvarin_*_"$(dpkg --print-architecture)".deb)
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
lintian --fail-on error,warning --display-info "$deb" >"$build/package-test-lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$build/package-test-lintian.log" || true
if [ "$status" -ne 0 ]; then
  echo "lintian reports errors or warnings on $deb" >&2
  exit 1
fi
echo "package ok: $deb"
