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

show_packages="g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev zlib1g-dev"
# What `test` adds: the test and benchmark libraries, the encoder and sound
# tools the tests compare with, clang for the fuzz targets, liblzma for the
# packer.
test_packages="googletest libgtest-dev libgmock-dev libbenchmark-dev ffmpeg sox libopenmpt-dev clang libclang-rt-14-dev liblzma-dev python3"
packages=$show_packages
also=""
if [ "$mode" = web ]; then
  packages="cmake ninja-build emscripten node-acorn gzip brotli"
fi
if [ "$mode" = windows ]; then
  # g++ and liblzma-dev: the packer of kelvarin-64k.exe runs on this machine.
  packages="cmake ninja-build g++-mingw-w64-x86-64-posix wine64 googletest python3 unzip g++ liblzma-dev"
fi
if [ "$mode" = package ]; then
  # CPack's Debian generator runs file and dpkg-shlibdeps (dpkg-dev).
  packages="$packages file dpkg-dev"
fi
if [ "$mode" = test ]; then
  packages="$packages $test_packages"
fi
if [ "$mode" = show ]; then
  # A user without root is told once what `show` and `test` both need, so
  # that one sudo line serves the two commands.
  also=$test_packages
fi

# missing_of PACKAGE...: those not installed.
missing_of() {
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
      printf ' %s' "$p"
    fi
  done
}
# installed_count: how many packages dpkg has installed, for the closing line.
installed_count() { dpkg-query -W -f='${Status}\n' 2>/dev/null | grep -c "ok installed" || true; }

installed_before=$(installed_count)
missing=$(missing_of $packages)
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y $missing
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo apt-get update
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y $missing
  else
    missing="$missing$(missing_of $also)"
    echo "kelvarin needs these Debian packages; install them, then run this again:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    exit 1
  fi
fi
installed=$(( $(installed_count) - installed_before ))

# The web page: Debian's web toolchain (its optimiser needs the system's
# JavaScript parser module) builds the page into build-web/page and the
# render tool for node into build-web.
if [ "$mode" = web ]; then
  export NODE_PATH=/usr/share/nodejs
  cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)"
  cmake --build build-web
  # Each file of the page beside its compressed forms, for servers that
  # send a stored .br or .gz to browsers that accept it (README says how).
  for file in build-web/page/*.html build-web/page/*.js build-web/page/*.css build-web/page/*.wasm; do
    gzip -9 -n -k -f "$file"
    brotli -q 11 -k -f "$file"
  done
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
  # root installs it as it is; anyone else through sudo.
  as_root="sudo "
  [ "$(id -u)" = 0 ] && as_root=""
  echo "The package is $1; install it with:"
  echo "  ${as_root}apt-get install ./$1"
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
    LC_ALL=C.UTF-8 WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= "$wine" wineboot -i >/dev/null 2>&1 || true
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/scripts/windows-toolchain.cmake" -DKLV_WINEPREFIX="$prefix"
  cmake --build "$build" -j "${WINDOWS_JOBS:-$(nproc)}"
  # Then the size build in a folder of its own (its flags are not the
  # normal programs'), and its packed kelvarin-64k.exe beside them, for
  # the tests and the package.
  cmake -S . -B "$build/size" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DKELVARIN_SIZE=ON \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/scripts/windows-toolchain.cmake" -DKLV_WINEPREFIX="$prefix" >/dev/null
  cmake --build "$build/size" -j "${WINDOWS_JOBS:-$(nproc)}"
  cp "$build/size/kelvarin-64k.exe" "$build/kelvarin-64k.exe"
  echo "kelvarin-64k.exe: $(stat -c %s "$build/kelvarin-64k.exe") bytes ($(tail -n 1 "$build/size/kelvarin-64k.exe.sizes"))"
  (cd "$build" && cpack -G ZIP >/dev/null)
  echo "Built $build/kelvarin.exe, $build/kelvarin-render.exe, $build/kelvarin-64k.exe and $(ls "$build"/kelvarin-*-win64.zip)"
  exit 0
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The build's own progress stays on the screen; its last "[k/N]" line gives
# the number of steps for the closing line.
build_log=build/build-steps.log
{ cmake --build build; echo $? >"$build_log.status"; } 2>&1 | tee "$build_log"
build_status=$(cat "$build_log.status")
rm -f "$build_log.status"
[ "$build_status" = 0 ] || exit "$build_status"
steps=$(sed -n 's/^\[[0-9]*\/\([0-9]*\)\].*/\1/p' "$build_log" | tail -n 1)
echo "build.sh: $installed Debian packages installed, ${steps:-0} build steps run in build/"

if [ "$mode" = show ]; then
  if [ ! -x build/kelvarin ]; then
    echo "kelvarin was not built (SDL2 missing); build/kelvarin-render renders the show without a display" >&2
    exit 1
  fi
  exec build/kelvarin "$@"
fi
# CTest lists the skipped tests without their reasons: after its list comes
# each skipped test's own line saying why (a script's "skipped: …", or the
# message under googletest's "…: Skipped"), read from the run's log.
ctest_log=build/ctest-output.log
{ ctest --test-dir build --output-on-failure -j "$(nproc)"; echo $? >"$ctest_log.status"; } 2>&1 | tee "$ctest_log"
ctest_status=$(cat "$ctest_log.status")
rm -f "$ctest_log.status"
skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$ctest_log")
if [ -n "$skipped" ]; then
  echo "Why they were skipped:"
  echo "$skipped" | awk -v test_log=build/Testing/Temporary/LastTest.log '
    { want[$0] = 1; order[++n] = $0 }
    END {
      while ((getline line < test_log) > 0) {
        if (line ~ /^[0-9]+\/[0-9]+ Test: /) { name = line; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); take = 0; continue }
        if (!(name in want) || (name in why)) continue
        if (take) { why[name] = line; continue }
        if (line ~ /: Skipped$/) take = 1
        else if (line ~ /^skipped: /) why[name] = substr(line, 10)
      }
      for (i = 1; i <= n; i++) print "  " order[i] ": " ((order[i] in why) ? why[order[i]] : "(no reason given)")
    }'
fi
exit "$ctest_status"
