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

e2e_name=wayland_window
e2e_logs='*.log'
e2e_log_lines=20
. "${0%/*}/common.sh"

build=${1:?usage: wayland_window.sh BUILD_DIR}
exe=$(cd "$build" 2>/dev/null && pwd)/kelvarin
[ -x "$exe" ] || fail "$build/kelvarin is missing"
need_tools "apt-get install -y xvfb weston xdotool imagemagick" Xvfb weston xdotool import convert
out=$(cd "$build" && pwd)/e2e-wayland
rm -rf "$out" && mkdir -p "$out" || fail "cannot make $out"
work=$(mktemp -d) || fail "cannot make a working directory"
mkdir -m 700 "$work/run" "$work/cache"

start_xvfb
x_display=$DISPLAY
unset DISPLAY  # the show must find the compositor, not the X server

# weston in an 800x600 window of that display, its socket in a private
# runtime directory; pixman: no GPU here.
export XDG_RUNTIME_DIR=$work/run
DISPLAY=$x_display weston --backend=x11-backend.so --socket=kelvarin-test --width=800 --height=600 \
    --use-pixman --idle-time=0 >"$out/weston.log" 2>&1 &
weston_pid=$!
e2e_pids+=("$weston_pid")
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
wait_for_exit 10
status=$?
[ "$status" -eq 0 ] || fail "\"nop\" ended with status $status (255: not within 10 s)"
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
wait_for_exit 15
status=$?
[ "$status" -eq 0 ] || fail "Escape ended the show with status $status (255: not within 15 s)"
say "the show plays in a Wayland window ($moved % of the picture) and Escape ends it with status 0"
