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

e2e_name=tsan_window
e2e_log_lines=200
e2e_stop_tenths=50  # a sanitized program takes its time to end
. "${0%/*}/common.sh"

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

start_xvfb

# The cache goes to the scratch directory, empty at the start, so that the
# sanitized run makes the music and the textures itself.
(cd "$work" && SDL_AUDIODRIVER=dummy exec "$exe" --cache-dir "$work") >"$out/kelvarin.log" 2>&1 &
kelvarin_pid=$!
dialog=$(wait_for_window "$dialog_name" 60) || fail "no dialog window appeared"
sleep 0.5
click_ok "$(find_window "$dialog_name")"
show=$(wait_for_window "$show_name" 60) || fail "no show window appeared"

# Start-up (synthesis, textures) is slow under the sanitizer: the show's
# seconds are counted from its first picture.
picture=0
for _ in $(seq 300); do
    kill -0 "$kelvarin_pid" 2>/dev/null || fail "kelvarin ended before showing anything"
    import -window root "$out/show.png" 2>/dev/null
    picture=$(brightest "$out/show.png")
    [ "$picture" -gt 32 ] && break
    sleep 1
done
[ "$picture" -gt 32 ] || fail "no picture within five minutes"
say "the show is on; letting it run for $seconds s"
sleep "$seconds"
kill -0 "$kelvarin_pid" 2>/dev/null || fail "kelvarin ended during the show"
xdotool mousemove --window "$(find_window "$show_name")" 100 100 key Escape
wait_for_exit 60
status=$?
[ $status -ne 255 ] || fail "Escape did not end the show within a minute"
grep -q "ThreadSanitizer" "$out/kelvarin.log" && fail "the thread sanitizer reported (see $out/kelvarin.log)"
[ $status -eq 0 ] || fail "the show ended with status $status after Escape"
say "passed: $seconds s of show, Escape, status 0, no report"
