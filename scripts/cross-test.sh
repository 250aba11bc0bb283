#!/bin/sh
# Cross-builds kelvarin for another processor on Debian 12 and runs the whole
# test suite there:
#
#   scripts/cross-test.sh aarch64   (64-bit ARM Linux, under qemu-aarch64)
#   scripts/cross-test.sh armhf     (32-bit ARM Linux, hard float, under qemu-arm)
#   scripts/cross-test.sh i686      (32-bit x86 Linux with SSE2, run natively)
#   scripts/cross-test.sh windows   (64-bit Windows, under Wine)
#
# Installs what is missing first (the cross compiler, qemu-user and the
# target's multiarch libraries, adding the target architecture to dpkg) when
# run as root or with password-less sudo. The build goes to build-ARCH/
# (or $CROSS_BUILD_DIR), with $CROSS_JOBS parallel jobs (default: all cores);
# $CROSS_CXXFLAGS adds compiler options (say -mfpu=neon for an armhf build
# with the NEON kernels: Debian's armhf baseline has no NEON, and the
# vector code is chosen when building); $CROSS_CTEST_EXCLUDE is a CTest -E
# pattern of tests to leave out and $CROSS_CTEST_LABEL_EXCLUDE a CTest -LE
# pattern of labels (CI leaves the tests labelled machine_independent,
# which check no bytes that depend on the machine and are most of the time
# under qemu, to the native and i686 runs; CMakeLists.txt says which).
#
# The i686 build uses SSE2 for all float and double arithmetic (-msse2
# -mfpmath=sse): the x87 unit's excess precision would change the show's
# frames and sound, so the build needs a processor with SSE2. It runs on
# this machine's processor and kernel directly; Debian's cross compiler
# (g++-i686-linux-gnu) is used rather than g++-multilib, which cannot be
# installed beside the ARM cross compilers.
#
# The programs run with the target's multiarch libraries from /lib and /usr/lib
# (libc6:arm64 etc.), not with `qemu-aarch64 -L` and the cross sysroot, where
# qemu 7.2 hangs in pthread_create. CTest, the build-time tools and the tests
# that start the project's programs go through the emulator. SDL2 is not
# needed: the show window (kelvarin) is skipped, kelvarin-render and every
# test are built. Tests that compare with ffmpeg, sox or libopenmpt skip
# their peer checks when those are missing for the target, as on any machine.
set -eu

arch=${1:-}
flags=""
qemu=""
case "$arch" in
  aarch64) debian_arch=arm64; triple=aarch64-linux-gnu; multiarch=$triple; qemu=aarch64 ;;
  armhf) debian_arch=armhf; triple=arm-linux-gnueabihf; multiarch=$triple; qemu=arm ;;
  i686) debian_arch=i386; triple=i686-linux-gnu; multiarch=i386-linux-gnu; flags="-msse2 -mfpmath=sse" ;;
  windows) ;;
  *) echo "usage: scripts/cross-test.sh aarch64|armhf|i686|windows" >&2; exit 2 ;;
esac
flags="$flags ${CROSS_CXXFLAGS:-}"

cd "$(dirname "$0")/.."

# Windows: scripts/build.sh windows cross-builds with mingw-w64 (and
# installs it and Wine when missing); CTest runs every test program under
# Wine through the same program-path wrappers (klv_program_path). The test
# files of POSIX-only behaviour are not built there (CMakeLists.txt,
# KLV_POSIX_ONLY_TESTS). Then the show's outputs of the Windows build are
# compared with the Linux build's, file by file: the cache files and their
# checksum list, the whole-show mute index, a 30 s WAV at 44,100 Hz and the
# synthesizer's outputs. The Linux kelvarin-render and synthrender come from
# build/ (built when missing). Wine maps file names through the Unix
# locale: everything here runs in a UTF-8 one, whatever the caller's.
if [ "$arch" = windows ]; then
  LC_ALL=C.UTF-8
  export LC_ALL
  build=${CROSS_BUILD_DIR:-build-windows}
  jobs=${CROSS_JOBS:-$(nproc)}
  WINDOWS_BUILD_DIR=$build WINDOWS_JOBS=$jobs scripts/build.sh windows
  echo "Not built for Windows (POSIX-only behaviour, or the ffmpeg video):"
  sed -n '/set(KLV_POSIX_ONLY_TESTS)/,/endforeach/p' CMakeLists.txt | grep -o '[a-z_]*/[a-z_]*_test.cpp' | sed 's/^/  tests\//'
  # The first Wine program of a session starts Wine's own services, which
  # would inherit that test's output pipe and hold CTest waiting for it to
  # close: they are started here, their output going nowhere.
  wine=$(sed -n 's/^KLV_WINE64:FILEPATH=//p' "$build/CMakeCache.txt")
  prefix=$(sed -n 's/^KLV_WINEPREFIX:PATH=//p' "$build/CMakeCache.txt")
  WINEPREFIX=$prefix WINEDEBUG=-all "$wine" cmd /c exit >/dev/null 2>&1 </dev/null || true
  ctest --test-dir "$build" -j "$jobs" --output-on-failure
  readme=$(unzip -p "$build"/kelvarin-*-win64.zip '*/README.txt')
  if printf '%s' "$readme" | grep -qv "$(printf '\r')\$"; then
    echo "the package's README.txt has lines without Windows line ends" >&2
    exit 1
  fi
  # What a user needs before the first start and after the last: the
  # warning for programs that are not signed, the cache's folder, and how a
  # command prompt waits for the window program's status.
  for said in 'are not signed' 'Run anyway' '%LOCALAPPDATA%\kelvarin\' 'rmdir /s /q' 'start /wait kelvarin.exe'; do
    if ! printf '%s' "$readme" | grep -qF "$said"; then
      echo "the package's README.txt does not say \"$said\"" >&2
      exit 1
    fi
  done
  if [ ! -x build/kelvarin-render ] || [ ! -x build/tools/synthrender/synthrender ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j "$jobs" --target kelvarin-render synthrender
  fi
  compare=$(mktemp -d)
  trap 'rm -rf "$compare"' EXIT
  outputs() {  # outputs DIR RENDER SYNTHRENDER [EMULATOR...]
    dir=$1 render=$2 synth=$3
    shift 3
    mkdir -p "$dir"
    "$@" "$render" --quiet --dir "$dir/cache" --until-ms 30000 --audio "$dir/30s.wav"
    "$@" "$render" --quiet --no-cache --rate 0 --index "$dir/mute.tsv"
    "$@" "$synth" --builtin --out "$dir/synth" >/dev/null
    (cd "$dir" && find . -type f | LC_ALL=C sort | xargs sha256sum)
  }
  outputs "$compare/linux" build/kelvarin-render build/tools/synthrender/synthrender > "$compare/linux.sums"
  outputs "$compare/windows" "$build/kelvarin-render.exe" "$build/tools/synthrender/synthrender.exe" \
    env WINEPREFIX="$prefix" WINEDEBUG=-all "$wine" > "$compare/windows.sums"
  if ! diff "$compare/linux.sums" "$compare/windows.sums"; then
    echo "the Windows build's outputs differ from the Linux build's (above)" >&2
    exit 1
  fi
  echo "The same $(wc -l < "$compare/linux.sums") files from both builds (cache files, kelvarin.sums, mute index, 30 s WAV, synthesizer outputs)"
  # kelvarin-64k.exe's cache files, written in its window test (the
  # textures and their checksum list, before the first scene), against
  # the Linux build's. That test plays the show muted (Xvfb has no sound
  # device), and a muted show makes no music file: the Linux reference is
  # made muted too.
  packed_cache=$build/e2e-windows-64k/cache
  if [ ! -f "$packed_cache/kelvarin.sums" ]; then
    echo "kelvarin-64k.exe's window test left no cache files in $packed_cache" >&2
    exit 1
  fi
  build/kelvarin-render --quiet --rate 0 --until-ms 1 --dir "$compare/linux-muted/cache"
  (cd "$compare/linux-muted/cache" && find . -type f | LC_ALL=C sort | xargs sha256sum) > "$compare/linux-cache.sums"
  (cd "$packed_cache" && find . -type f | LC_ALL=C sort | xargs sha256sum) > "$compare/64k-cache.sums"
  if ! diff "$compare/linux-cache.sums" "$compare/64k-cache.sums"; then
    echo "kelvarin-64k.exe's cache files differ from the Linux build's (above)" >&2
    exit 1
  fi
  echo "kelvarin-64k.exe ($(stat -c %s "$build/kelvarin-64k.exe") bytes): the same $(ls "$packed_cache" | wc -l) cache files as the Linux build"
  exit 0
fi
build=${CROSS_BUILD_DIR:-build-$arch}
jobs=${CROSS_JOBS:-$(nproc)}

as_root() {
  if [ "$(id -u)" = 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo "$@"
  else
    return 1
  fi
}

packages="g++-$triple ${qemu:+qemu-user} cmake ninja-build pkg-config \
libc6:$debian_arch libstdc++6:$debian_arch libpng-dev:$debian_arch zlib1g-dev:$debian_arch \
libgtest-dev:$debian_arch"
missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done
if [ -n "$missing" ]; then
  if ! dpkg --print-foreign-architectures | grep -qx "$debian_arch"; then
    as_root dpkg --add-architecture "$debian_arch" || {
      echo "the $debian_arch cross test needs: dpkg --add-architecture $debian_arch; apt-get install$missing" >&2
      exit 1
    }
  fi
  if ! { as_root apt-get update &&
         as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y \
           --no-install-recommends $missing; }; then
    echo "the $debian_arch cross test needs these Debian packages:$missing" >&2
    exit 1
  fi
fi

mkdir -p "$build"
toolchain=$(cd "$build" && pwd)/toolchain.cmake
cat > "$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR $arch)
set(CMAKE_CXX_COMPILER $triple-g++)
set(CMAKE_CXX_FLAGS_INIT "$flags")
set(CMAKE_LIBRARY_ARCHITECTURE $multiarch)
EOF
# The i686 programs run here directly where the kernel runs 32-bit x86
# programs: env stands in for the emulator, so that CMake runs the
# build-time tools and the tests as for the others. A kernel built without
# that (or started with ia32_emulation=0) refuses them ("Exec format
# error"): then qemu-i386 runs them, and, as under the other emulators, the
# tests that check no machine-dependent bytes are left to the native run.
if [ "$arch" = i686 ]; then
  probe=$(mktemp -d)
  echo 'int main() { return 0; }' > "$probe/probe.cpp"
  if $triple-g++ $flags "$probe/probe.cpp" -o "$probe/probe" && ! "$probe/probe" 2>/dev/null; then
    echo "cross-test: this kernel does not run 32-bit x86 programs; the i686 tests run under qemu-i386"
    qemu=i386
    command -v qemu-i386 >/dev/null 2>&1 || as_root env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends qemu-user
    CROSS_CTEST_LABEL_EXCLUDE=${CROSS_CTEST_LABEL_EXCLUDE:-machine_independent}
  fi
  rm -rf "$probe"
fi
if [ -n "$qemu" ]; then emulator=$(command -v "qemu-$qemu"); else emulator=$(command -v env); fi
echo "set(CMAKE_CROSSCOMPILING_EMULATOR $emulator)" >> "$toolchain"

# pkg-config sees only the target's libraries (no host SDL2 or libopenmpt).
PKG_CONFIG_LIBDIR=/usr/lib/$multiarch/pkgconfig:/usr/share/pkgconfig
export PKG_CONFIG_LIBDIR
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" -j "$jobs" --output-on-failure ${CROSS_CTEST_EXCLUDE:+-E "$CROSS_CTEST_EXCLUDE"} \
  ${CROSS_CTEST_LABEL_EXCLUDE:+-LE "$CROSS_CTEST_LABEL_EXCLUDE"}
