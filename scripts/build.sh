#!/bin/sh
# Builds kelvarin on Debian 12 and then starts the show (`show`) or runs
# every test (`test`). Missing Debian packages are installed first when this
# runs as root or with sudo; otherwise the one apt-get line is printed.
set -eu

mode=${1:-}
case "$mode" in
  show|test) ;;
  *) echo "usage: scripts/build.sh show|test" >&2; exit 2 ;;
esac

cd "$(dirname "$0")/.."

packages="g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev zlib1g-dev"
if [ "$mode" = test ]; then
  packages="$packages googletest libgtest-dev libgmock-dev libbenchmark-dev ffmpeg sox libopenmpt-dev clang libclang-rt-14-dev"
fi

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
    echo "kelvarin needs these Debian packages; install them, then run this again:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    exit 1
  fi
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

if [ "$mode" = show ]; then
  if [ ! -x build/kelvarin ]; then
    echo "kelvarin was not built (SDL2 missing); build/kelvarin-render renders the show without a display" >&2
    exit 1
  fi
  exec build/kelvarin
fi
ctest --test-dir build --output-on-failure -j "$(nproc)"
