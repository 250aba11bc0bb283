#!/bin/bash
# The real window under the thread sanitizer: kelvarin (built with
# -fsanitize=thread) on a private Xvfb with SDL's dummy sound driver, so the
# SDL audio callback, the show's output thread, the timer, the worker and
# the user-interface thread all run for real. "ok" starts the show; after
# SECONDS seconds (30 by default) of it, Escape ends it. Passes when the show
# put a picture up, ended with status 0 and the sanitizer reported nothing.
# Usage: tests/e2e/tsan_window.sh BUILD_DIR [SECONDS]
# TSAN_OPTIONS is passed on (scripts/sanitizers.sh sets the suppressions).
# Needs Xvfb, xdotool and ImageMagick; the log is left in BUILD_DIR/e2e-tsan/.
set -u

unit=3  # pixels per dialog unit (src/platform/sdl/dialog.cpp); "ok" is at 10,110, 50x14 units
ok_x=$(((10 + 50 / 2) * unit))
ok_y=$(((110 + 14 / 2) * unit))
dialog_name='^kelvarin64k_final'
show_name='^kelvarin$'

xvfb_pid=
kelvarin_pid=
work=
out=

say() { echo "tsan_window: $*" >&2; }

fail() {
    say "FAIL: $*"
    [ -n "$out" ] && [ -s "$out/kelvarin.log" ] && sed 's/^/  kelvarin: /' "$out/kelvarin.log" | head -n 200 >&2
    exit 1
}

stop_process() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill -0 "$pid" 2>/dev/null || return 0
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
}

cleanup() {
    stop_process "$kelvarin_pid"
    stop_process "$xvfb_pid"
    [ -n "$work" ] && rm -rf "$work"
}
trap cleanup EXIT

build=${1:-}
seconds=${2:-30}
[ -n "$build" ] || { echo "usage: $0 BUILD_DIR [SECONDS]" >&2; exit 2; }
exe=$(cd "$build" 2>/dev/null && pwd)/kelvarin
[ -x "$exe" ] || fail "$build/kelvarin is missing"
for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || fail "$tool is missing: apt-get install -y xvfb xdotool imagemagick"
done
out=$(cd "$build" && pwd)/e2e-tsan
rm -rf "$out" && mkdir -p "$out" || fail "cannot make $out"
work=$(mktemp -d) || fail "cannot make a working directory"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$out/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
[ -s "$out/display" ] || fail "Xvfb did not start: $(cat "$out/xvfb.log")"
export DISPLAY=:$(head -n1 "$out/display")

find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
wait_for_window() {
    local id
    for _ in $(seq $(($2 * 5))); do
        id=$(find_window "$1")
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$kelvarin_pid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# The cache goes to the scratch directory, empty at the start, so that the
# sanitized run makes the music and the textures itself.
(cd "$work" && SDL_AUDIODRIVER=dummy exec "$exe" --cache-dir "$work") >"$out/kelvarin.log" 2>&1 &
kelvarin_pid=$!
dialog=$(wait_for_window "$dialog_name" 60) || fail "no dialog window appeared"
sleep 0.5
dialog=$(find_window "$dialog_name")
xdotool mousemove --window "$dialog" "$ok_x" "$ok_y" click 1
show=$(wait_for_window "$show_name" 60) || fail "no show window appeared"

# Start-up (synthesis, textures) is slow under the sanitizer: the show's
# seconds are counted from its first picture.
picture=0
for _ in $(seq 300); do
    kill -0 "$kelvarin_pid" 2>/dev/null || fail "kelvarin ended before showing anything"
    import -window root "$out/show.png" 2>/dev/null
    picture=$(convert "$out/show.png" -format '%[fx:int(255*maxima)]' info: 2>/dev/null || echo 0)
    [ "$picture" -gt 32 ] && break
    sleep 1
done
[ "$picture" -gt 32 ] || fail "no picture within five minutes"
say "the show is on; letting it run for $seconds s"
sleep "$seconds"
kill -0 "$kelvarin_pid" 2>/dev/null || fail "kelvarin ended during the show"
xdotool mousemove --window "$(find_window "$show_name")" 100 100 key Escape
status=255
for _ in $(seq 600); do
    if ! kill -0 "$kelvarin_pid" 2>/dev/null; then
        wait "$kelvarin_pid"
        status=$?
        kelvarin_pid=
        break
    fi
    sleep 0.1
done
[ $status -ne 255 ] || fail "Escape did not end the show within a minute"
grep -q "ThreadSanitizer" "$out/kelvarin.log" && fail "the thread sanitizer reported (see $out/kelvarin.log)"
[ $status -eq 0 ] || fail "the show ended with status $status after Escape"
say "passed: $seconds s of show, Escape, status 0, no report"
