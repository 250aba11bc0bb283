#!/bin/sh
# Builds kelvarin on Debian 12 and then starts the show (`show`) or runs
# every test (`test`), or builds the show as a web page (`web`). Missing
# Debian packages are installed first when this runs as root or with sudo;
# otherwise the one apt-get line is printed.
set -eu

mode=${1:-}
case "$mode" in
  show|test|web) ;;
  *) echo "usage: scripts/build.sh show|test|web" >&2; exit 2 ;;
esac

cd "$(dirname "$0")/.."

packages="g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev zlib1g-dev"
if [ "$mode" = web ]; then
  packages="cmake ninja-build emscripten node-acorn"
fi
if [ "$mode" = test ]; then
  packages="$packages googletest libgtest-dev libgmock-dev libbenchmark-dev ffmpeg sox libopenmpt-dev clang libclang-rt-14-dev liblzma-dev python3"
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

# The web page: Debian's web toolchain (its optimiser needs the system's
# JavaScript parser module) builds the page into build-web/page and the
# render tool for node into build-web.
if [ "$mode" = web ]; then
  export NODE_PATH=/usr/share/nodejs
  cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)"
  cmake --build build-web
  echo "The page is build-web/page (static files); serve it and open http://localhost:8000/ with:"
  echo "  python3 -m http.server -d build-web/page 8000"
  exit 0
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
