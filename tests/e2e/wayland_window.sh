#!/bin/bash
# kelvarin on a Wayland compositor with a seat: weston with its X11
# backend inside a private Xvfb (weston forwards the X keyboard and pointer
# to its clients), the show told to use Wayland (SDL_VIDEODRIVER=wayland,
# no DISPLAY):
#  1. the dialog appears (its face colour fills part of the compositor's
#     window); Tab reaches "nop" and Space presses it: status 0, no show
#     (no cache file written);
#  2. --window --no-dialog --rate 0 plays: after a few seconds the
#     compositor's picture has changed over a good part of it; Escape ends
#     the show with status 0.
# Usage: tests/e2e/wayland_window.sh BUILD_DIR
# Needs Xvfb, weston, xdotool and ImageMagick; without them it ends with
# status 77 (skipped), or with KLV_REQUIRE_REAL_WINDOW set fails (status 1).
# Screenshots and the program's output are left in BUILD_DIR/e2e-wayland/.
set -u

say() { echo "wayland_window: $*" >&2; }
skip() {
    if [ -n "${KLV_REQUIRE_REAL_WINDOW:-}" ]; then
        say "FAIL (KLV_REQUIRE_REAL_WINDOW is set, so this cannot be skipped): $*"
        exit 1
    fi
    say "SKIP: $*"
    exit 77
}
out=
fail() {
    say "FAIL: $*"
    if [ -n "$out" ]; then
        for log in kelvarin weston; do
            [ -s "$out/$log.log" ] && sed "s/^/  $log: /" "$out/$log.log" | tail -n 20 >&2
        done
    fi
    exit 1
}
stop_process() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill -0 "$pid" 2>/dev/null || return 0
    kill "$pid" 2>/dev/null
    for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
}
xvfb_pid= weston_pid= kelvarin_pid= work=
cleanup() {
    stop_process "$kelvarin_pid"
    stop_process "$weston_pid"
    stop_process "$xvfb_pid"
    [ -n "$work" ] && rm -rf "$work"
}
trap cleanup EXIT

build=${1:?usage: wayland_window.sh BUILD_DIR}
exe=$(cd "$build" 2>/dev/null && pwd)/kelvarin
[ -x "$exe" ] || fail "$build/kelvarin is missing"
for tool in Xvfb weston xdotool import convert; do
    command -v "$tool" >/dev/null || skip "$tool is missing: apt-get install -y xvfb weston xdotool imagemagick"
done
out=$(cd "$build" && pwd)/e2e-wayland
rm -rf "$out" && mkdir -p "$out" || fail "cannot make $out"
work=$(mktemp -d) || fail "cannot make a working directory"
mkdir -m 700 "$work/run" "$work/cache"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$out/display" >"$out/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
[ -s "$out/display" ] || fail "Xvfb did not start: $(cat "$out/xvfb.log")"
x_display=:$(head -n1 "$out/display")

# weston in an 800x600 window of that display, its socket in a private
# runtime directory; pixman: no GPU here.
export XDG_RUNTIME_DIR=$work/run
DISPLAY=$x_display weston --backend=x11-backend.so --socket=kelvarin-test --width=800 --height=600 \
    --use-pixman --idle-time=0 >"$out/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do [ -S "$work/run/kelvarin-test" ] && break; sleep 0.1; done
[ -S "$work/run/kelvarin-test" ] || fail "weston did not start"
sleep 1  # its shell draws the desktop
shot() { DISPLAY=$x_display import -window root -crop 800x600+0+0 "$out/$1.png" || fail "no screenshot $1"; }
shot desktop

start_kelvarin() {
    (cd "$work" && exec env -u DISPLAY SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY=kelvarin-test SDL_AUDIODRIVER=dummy \
        "$exe" --cache-dir "$work/cache" "$@") >"$out/kelvarin.log" 2>&1 &
    kelvarin_pid=$!
}
# Waits up to $1 seconds for kelvarin to end; its status in $status.
wait_end() {
    for _ in $(seq $(($1 * 10))); do kill -0 "$kelvarin_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$kelvarin_pid" 2>/dev/null && fail "kelvarin did not end within $1 s"
    wait "$kelvarin_pid"
    status=$?
    kelvarin_pid=
}
# The share of the picture (in %) whose pixels differ from the desktop's.
changed() {
    convert "$out/desktop.png" "$out/$1.png" -compose difference -composite -threshold 2% -format '%[fx:int(100*mean)]' info:
}

# ---- 1. the dialog ---------------------------------------------------------------
start_kelvarin --window
sleep 4
kill -0 "$kelvarin_pid" 2>/dev/null || { wait "$kelvarin_pid"; fail "kelvarin ended with status $? before its dialog"; }
shot dialog
# The dialog's face colour (212,208,200) over at least 10 % of the picture.
face=$(convert "$out/dialog.png" -fill black +opaque 'rgb(212,208,200)' -fill white -opaque 'rgb(212,208,200)' \
       -format '%[fx:int(100*mean)]' info:)
[ "${face:-0}" -ge 10 ] || fail "the dialog does not appear ($face % of its face colour; see $out/dialog.png)"
for _ in 1 2 3 4 5 6; do DISPLAY=$x_display xdotool key Tab; done
DISPLAY=$x_display xdotool key space
wait_end 10
[ "$status" -eq 0 ] || fail "\"nop\" ended with status $status"
[ -z "$(ls -A "$work/cache")" ] || fail "\"nop\" wrote cache files: $(ls "$work/cache")"
say "the dialog appears ($face % of the picture) and \"nop\" ends it with status 0"

# ---- 2. the show -------------------------------------------------------------------
start_kelvarin --window --no-dialog --rate 0
sleep 6
kill -0 "$kelvarin_pid" 2>/dev/null || { wait "$kelvarin_pid"; fail "the show ended with status $? by itself"; }
shot show
moved=$(changed show)
[ "${moved:-0}" -ge 25 ] || fail "the show's window shows no picture ($moved % changed; see $out/show.png)"
DISPLAY=$x_display xdotool key Escape
wait_end 15
[ "$status" -eq 0 ] || fail "Escape ended the show with status $status"
say "the show plays in a Wayland window ($moved % of the picture) and Escape ends it with status 0"
