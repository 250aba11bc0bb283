#!/bin/bash
# kelvarin-64k, the packed size build, on a private X server (Xvfb):
#  1. the dialog is drawn; a click on "ok" starts the show, which puts a
#     picture on the screen; Escape ends it with status 0;
#  2. run like the normal build's kelvarin (both --no-dialog --window,
#     SDL's disk sound driver writing what is played to a file), it plays
#     the same sound and writes the same cache files; Escape ends both
#     with status 0.
# Usage: tests/size/packed_window.sh SIZE_BUILD NORMAL_BUILD
# Needs Xvfb, xdotool and ImageMagick; without them it ends with status 77
# (skipped), or with KLV_REQUIRE_REAL_WINDOW set fails.
# Screenshots and logs are left in SIZE_BUILD/e2e-64k/.
set -u

seconds=12  # of sound compared

e2e_name=packed_window
e2e_logs='*.log'
. "${0%/*}/../e2e/common.sh"

[ $# -eq 2 ] || { echo "usage: $0 SIZE_BUILD NORMAL_BUILD" >&2; exit 2; }
packed=$(cd "$1" && pwd)/kelvarin-64k
normal=$(cd "$2" && pwd)/kelvarin
[ -x "$packed" ] || { echo "packed_window: $packed is missing" >&2; exit 1; }
[ -x "$normal" ] || { echo "packed_window: $normal is missing" >&2; exit 1; }
need_tools "apt-get install -y xvfb xdotool imagemagick" Xvfb xdotool import convert
out=$(cd "$1" && pwd)/e2e-64k
rm -rf "$out" && mkdir -p "$out" || exit 1
work=$(mktemp -d) || exit 1

start_xvfb
: >"$out/xvfb.log"

# start NAME PROGRAM ARGS...: the program in the background, its cache in
# $work/NAME, its sound in $work/NAME.raw; its process id in $started.
start() {
    local name=$1 program=$2
    shift 2
    mkdir -p "$work/$name"
    (cd "$work" && SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/$name.raw" exec "$program" --cache-dir "$work/$name" "$@") \
        >"$out/$name.log" 2>&1 &
    started=$!
    e2e_pids+=("$started")
}
# escape PID: Escape in the program's show window; its exit status.
escape() {
    local id
    id=$(wait_for_window "$show_name" 5 "$1") || { say "no show window of process $1"; return 255; }
    # Keys go to the window under the pointer.
    xdotool mousemove --window "$id" 20 20
    sleep 0.2
    xdotool key Escape
    wait_for_exit 20 "$1"
}

# ---- 1. the dialog, "ok", a picture, Escape -------------------------------------
start dialog "$packed"
pid=$started
dialog=$(wait_for_window "$dialog_name" 20 "$pid") || fail "kelvarin-64k showed no dialog"
sleep 0.5
import -window root "$out/dialog.png" || fail "cannot take a screenshot"
[ "$(brightest "$out/dialog.png")" -gt 128 ] || fail "the dialog is not drawn (see $out/dialog.png)"
click_ok "$dialog"
wait_for_window "$show_name" 20 "$pid" >/dev/null || fail "a click on \"ok\" showed no show window"
picture=0
for _ in $(seq 60); do
    kill -0 "$pid" 2>/dev/null || fail "kelvarin-64k ended before showing anything"
    import -window root "$out/show.png" 2>/dev/null
    picture=$(brightest "$out/show.png")
    [ "$picture" -gt 32 ] && break
    sleep 1
done
[ "$picture" -gt 32 ] || fail "the screen stayed black for a minute (see $out/show.png)"
escape "$pid"
status=$?
[ $status -eq 0 ] || fail "Escape ended kelvarin-64k with status $status"
say "dialog, \"ok\", a picture (brightest value $picture), Escape: ok"

# ---- 2. the same sound and cache files as the normal build -----------------------
bytes=$((seconds * 44100 * 4))
# Each file's sound from its first non-silent byte: the devices start alike
# but not at the same moment.
sound_from() { python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); n = len(d) - len(d.lstrip(b"\0")); sys.stdout.buffer.write(d[n - n % 4:])' "$1"; }
# One run after the other, so that the Escape key finds the one window.
for name in normal packed; do
    if [ $name = normal ]; then start normal "$normal" --no-dialog --window; else start packed "$packed" --no-dialog --window; fi
    pid=$started
    heard=0
    for _ in $(seq 120); do
        heard=$(sound_from "$work/$name.raw" 2>/dev/null | wc -c)
        [ "$heard" -gt "$bytes" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 1
    done
    [ "$heard" -gt "$bytes" ] || fail "$name: no $seconds s of sound within two minutes"
    escape "$pid"
    status=$?
    [ $status -eq 0 ] || fail "Escape ended the $name kelvarin with status $status"
done
sound_from "$work/normal.raw" | head -c "$bytes" >"$out/normal_sound.raw"
sound_from "$work/packed.raw" | head -c "$bytes" >"$out/packed_sound.raw"
cmp -s "$out/normal_sound.raw" "$out/packed_sound.raw" ||
    fail "kelvarin-64k played other sound than the normal build (see $out/*_sound.raw)"
diff -r "$work/normal" "$work/packed" >/dev/null ||
    fail "kelvarin-64k wrote other cache files than the normal build"
say "the same $seconds s of sound and $(ls "$work/normal" | wc -l) cache files as the normal build: ok"
say "kelvarin-64k: $(stat -c %s "$packed") bytes"
