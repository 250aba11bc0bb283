#!/bin/sh
# The sanitizer stage of continuous integration, after scripts/build.sh test
# has installed the build packages:
#  1. address and undefined-behaviour sanitizers, leak detection on, over
#     the whole CTest suite (the programs the tests start are built with
#     them too, so a leak or a fault in kelvarin-render fails its test);
#  2. the thread sanitizer over the tests that run threads, and over the
#     real window under a private Xvfb for 30 seconds of the show with the
#     dummy sound driver, ended by Escape.
# Every report fails the stage. Usage: scripts/sanitizers.sh [asan|tsan]...
# (both by default). Build trees: build-asan/ and build-tsan/, or under
# $KLV_SANITIZER_BUILDS; KLV_JOBS limits the parallel jobs (default: all cores).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${KLV_JOBS:-$(nproc)}
builds=${KLV_SANITIZER_BUILDS:-$root}
stages=${*:-asan tsan}

# configure DIR FLAGS [TARGET...]: a -O1 build with the sanitizer flags, of
# everything or of the targets named. The benchmarks are left out: they
# time, they test nothing.
configure() {
    dir=$1
    flags=$2
    shift 2
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g -fno-omit-frame-pointer $flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
    if [ $# -gt 0 ]; then
        cmake --build "$dir" -j "$jobs" --target "$@"
    else
        cmake --build "$dir" -j "$jobs"
    fi
}

# Two tests are run apart. install.tree checks what an installed package
# holds, and a sanitized program carries its build tree's paths by design:
# it has nothing to find here. The real windows (e2e_sdl_window, and
# e2e_wayland_window under a compositor) run with
# address and undefined-behaviour checks but without leak detection: the
# system's X, D-Bus and graphics driver libraries keep allocations of their
# own until exit, in modules unloaded by then, which no suppression by
# library name can reach. The show code it runs is the same that the
# headless whole-show tests run with leak detection on.
run_asan() {
    configure "$builds/build-asan" "-fsanitize=address,undefined -fno-sanitize-recover=undefined"
    asan=abort_on_error=0:exitcode=99:strict_string_checks=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ASAN_OPTIONS=detect_leaks=1:$asan \
        ctest --test-dir "$builds/build-asan" --output-on-failure -j "$jobs" -E '^(install\.tree|e2e_(sdl|wayland)_window)$'
    ASAN_OPTIONS=detect_leaks=0:$asan \
        ctest --test-dir "$builds/build-asan" --output-on-failure -R '^e2e_(sdl|wayland)_window$'
}

run_tsan() {
    configure "$builds/build-tsan" "-fsanitize=thread" \
        kelvarin kelvarin-render test_music test_shell test_timeline test_integration \
        test_platform_sdl
    export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
    # The tests whose code runs more than one thread: the audio output, the
    # shell's threads and shutdown, the clocks, the music start-up, the sdl
    # backend's own handshakes (worker and user-interface threads, the
    # sound device), and the render tool's short runs (its virtual threads
    # hand a baton on), a lost sound device among them. The whole-show runs are left to the other
    # stages: under this sanitizer each takes minutes.
    # Without address-space randomisation: kernels that randomise more bits
    # than this compiler's thread sanitizer expects make it refuse to start.
    $norandom ctest --test-dir "$builds/build-tsan" --output-on-failure -j "$jobs" -R "$tsan_tests"
    # The start-up's pool on four threads: a cold start into an empty cache
    # directory (the instrument and texture jobs, their working memory and
    # the worker's waits for them), then a warm one.
    cache=$(mktemp -d)
    $norandom "$builds/build-tsan/kelvarin-render" --quiet --dir "$cache" --threads 4 --until-ms 1
    $norandom "$builds/build-tsan/kelvarin-render" --quiet --dir "$cache" --threads 4 --until-ms 1
    rm -rf "$cache"
    $norandom tests/e2e/tsan_window.sh "$builds/build-tsan"
}

tsan_tests='^(AudioOutputTest|WindowProcedure|ConfigDialog|Program|MuteClock|Ticker|MusicStartup|SdlBackend)\.|^DeviceLost\.(ANewDevice|Escape)|^RenderTool\.(Escape|Failures|AudioFile|SameOptions|Until)|^StartupThreads\.Escape'

norandom=
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom="setarch $(uname -m) -R"; fi

for stage in $stages; do
    case "$stage" in
    asan) run_asan ;;
    tsan) run_tsan ;;
    *) echo "usage: scripts/sanitizers.sh [asan|tsan]..." >&2; exit 2 ;;
    esac
done
