#!/bin/sh
# Builds kelvarin on Debian 12 and then starts the show (`show`, with any
# further arguments passed to kelvarin) or runs every test (`test`), builds
# the show as a web page (`web`), or makes the Debian package (`package`,
# into build-package/ or the given build directory, with Debian's own
# compiler and linker flags), or cross-builds kelvarin.exe,
# kelvarin-render.exe and their ZIP package for 64-bit Windows into
# build-windows/ (`windows`). Missing Debian packages are installed first
# when this runs as root or with sudo; otherwise the one apt-get line is
# printed.
set -eu

mode=${1:-}
case "$mode" in
  show|test|web|package|windows) shift ;;
  *) mode= ;;
esac
case "$mode:$#" in
  :*|test:[!0]*|web:[!0]*|windows:[!0]*|package:[!01]*)
    echo "usage: scripts/build.sh show [KELVARIN_OPTION...] | test | web | windows | package [BUILD_DIR]" >&2
    exit 2 ;;
esac

cd "$(dirname "$0")/.."

packages="g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev zlib1g-dev"
if [ "$mode" = web ]; then
  packages="cmake ninja-build emscripten node-acorn"
fi
if [ "$mode" = windows ]; then
  packages="cmake ninja-build g++-mingw-w64-x86-64-posix wine64 googletest python3 unzip"
fi
if [ "$mode" = package ]; then
  # CPack's Debian generator runs file and dpkg-shlibdeps (dpkg-dev).
  packages="$packages file dpkg-dev"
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
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y $missing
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
  echo "  python3 -m http.server --bind 127.0.0.1 -d build-web/page 8000"
  exit 0
fi

# The Debian package: the programs built with the flags Debian builds its
# own packages with (dpkg-buildflags: fortified functions, stack
# protection, read-only relocations bound at start-up), then CPack.
if [ "$mode" = package ]; then
  dir=${1:-build-package}
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
  # What the package installs: the two programs and the icons.
  cmake --build "$dir" --target kelvarin kelvarin-render kelvarin-icons
  rm -f "$dir"/kelvarin_*.deb
  (cd "$dir" && cpack --config CPackConfig.cmake -G DEB)
  set -- "$dir"/kelvarin_*_"$(dpkg --print-architecture)".deb
  if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
    echo "cpack made no kelvarin_<version>_$(dpkg --print-architecture).deb in $dir" >&2
    exit 1
  fi
  echo "The package is $1; install it with:"
  echo "  sudo apt-get install ./$1"
  exit 0
fi

# Windows: the programs run under Wine in the build's own prefix, made
# first (the build runs its generators through Wine too). The tests use
# Debian's googletest sources, built with the cross compiler.
if [ "$mode" = windows ]; then
  build=${WINDOWS_BUILD_DIR:-build-windows}
  mkdir -p "$build"
  prefix=$(cd "$build" && pwd)/wineprefix
  wine=/usr/lib/wine/wine64
  [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
  if [ ! -f "$prefix/system.reg" ]; then
    WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= "$wine" wineboot -i >/dev/null 2>&1 || true
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/scripts/windows-toolchain.cmake" -DKLV_WINEPREFIX="$prefix"
  cmake --build "$build" -j "${WINDOWS_JOBS:-$(nproc)}"
  (cd "$build" && cpack -G ZIP >/dev/null)
  echo "Built $build/kelvarin.exe, $build/kelvarin-render.exe and $(ls "$build"/kelvarin-*-win64.zip)"
  exit 0
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

if [ "$mode" = show ]; then
  if [ ! -x build/kelvarin ]; then
    echo "kelvarin was not built (SDL2 missing); build/kelvarin-render renders the show without a display" >&2
    exit 1
  fi
  exec build/kelvarin "$@"
fi
ctest --test-dir build --output-on-failure -j "$(nproc)"
