#!/bin/bash
# kelvarin.exe under Wine on a private X server, driven as a user would:
#  1. the dialog appears, with its controls (found by their text from inside
#     Wine: the radio buttons, the check boxes, "ok" and "nop"); a click on
#     "320x240" goes through the show's dialog procedure, which moves the
#     resolution's check there from "320x200 (native)";
#  2. "ok" starts the show, which puts a scene picture on the screen (in
#     full screen, the default);
#  3. Alt+Enter makes it a window of its own, smaller than the screen;
#  4. Escape ends the show with status 0;
#  5. with no usable sound device (ALSA's default device a card that does
#     not exist) the dialog starts on "mute" and has the line "no sound
#     device" (with --rate 22050 that rate stays checked beside the line);
#     44100 clicked and then "ok", the show says "audio..." in a message box
#     captioned "error", and once its OK is clicked ends with status 1 (the
#     show did not play), its line on standard error the same as on Linux.
# Usage: tests/e2e/windows_window.sh BUILD_DIR WINE WINEPREFIX [PROGRAM]
#   PROGRAM: the show's program in BUILD_DIR, kelvarin.exe unless given
#   (kelvarin-64k.exe, the packed size build, passes the same test).
# Needs Xvfb, xdotool and ImageMagick; without them it ends with status 77
# (skipped), or with KLV_REQUIRE_REAL_WINDOW set fails. Screenshots
# (dialog.png, scene.png, window.png, dialog-no-sound.png, message-box.png), the program's output
# and its cache files are left in BUILD_DIR/e2e-windows/ (e2e-windows-64k/ for kelvarin-64k.exe).
set -u
build=$1 wine=$2 prefix=$3 program=${4:-kelvarin.exe}
# Wine maps file names through the Unix locale: a UTF-8 one, whatever the caller's.
export LC_ALL=C.UTF-8
caption='kelvarin64k_final_inDAwin/tarvose`02'
out=$build/e2e-windows
e2e_name=windows_window
if [ "$program" != kelvarin.exe ]; then
    out=$build/e2e-windows-${program#kelvarin-}
    out=${out%.exe}
    e2e_name=windows_window_${program%.exe}
fi
. "${0%/*}/common.sh"
# The prefix's Wine processes (its desktop among them) keep the display
# they were started with: they are ended before this test's display comes
# and after it goes (CTest runs this test alone).
end_wine() { WINEPREFIX="$prefix" "$(dirname "$wine")/wineserver" -k 2>/dev/null; }
e2e_end_programs() { end_wine; }
e2e_after_display() {
    wait 2>/dev/null
    # Wine's services again, for the tests after this one, with their output
    # going nowhere (they would hold a test's output pipe open).
    env -u DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all "$wine" cmd /c exit >/dev/null 2>&1 </dev/null
}

need_tools "apt-get install -y xvfb xdotool imagemagick" Xvfb xdotool import convert
# kelvarin-64k.exe is made by scripts/build.sh windows after the normal build.
[ -f "$build/$program" ] || skip "$build/$program is missing (scripts/build.sh windows makes it)"
rm -rf "$out"
mkdir -p "$out/cache"
end_wine

start_xvfb 1024x768x24
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
probe() { "$wine" "$build/window_probe.exe" "$@" | tr -d '\r'; }
shot() { import -window root "$out/$1" 2>/dev/null || fail "no screenshot $1"; }
# The mean brightness of a screenshot, 0 to 1.
brightness() { convert "$out/$1" -colorspace Gray -format '%[fx:mean]' info:; }

# Mute: the dialog's sound rate preset to 0, since Xvfb has no sound device.
"$wine" "$build/$program" --rate 0 --cache-dir "$out/cache" >"$out/kelvarin.log" 2>&1 &
kelvarin_pid=$!

controls=$(probe dialog-controls "$caption") || fail "no dialog \"$caption\""
printf '%s\n' "$controls" > "$out/controls.txt"
for text in ok nop '320x200 (native)' 320x240 640x480 800x600 44100 22050 11025 mute 32 24 16 interlaced 'save`em all'; do
    printf '%s\n' "$controls" | grep -qxF "$text" || fail "the dialog has no control \"$text\" (it has: $(echo $controls))"
done
sleep 1
shot dialog.png

[ "$(probe checked "$caption" '320x200 (native)')" = 1 ] || fail "\"320x200 (native)\" is not checked at first"
probe click "$caption" 320x240 || fail "cannot click \"320x240\""
[ "$(probe checked "$caption" 320x240)" = 1 ] || fail "a click on \"320x240\" did not check it"
[ "$(probe checked "$caption" '320x200 (native)')" = 0 ] || fail "\"320x200 (native)\" stayed checked beside \"320x240\""
probe click "$caption" ok || fail "cannot click \"ok\""
geometry=$(probe show-window) || fail "no show window after \"ok\""
[ "$geometry" = "0 0 1024 768" ] || fail "the show window is at $geometry, not covering the 1024x768 screen"
scene=
for _ in $(seq 60); do
    sleep 0.5
    shot scene.png
    if awk -v b="$(brightness scene.png)" 'BEGIN { exit !(b > 0.03) }'; then scene=yes; break; fi
done
[ -n "$scene" ] || fail "no scene picture on the screen (mean brightness $(brightness scene.png))"

window=$(xdotool search --name '^kelvarin$' | head -1)
[ -n "$window" ] || fail "no X window for the show"
xdotool windowfocus --sync "$window" 2>/dev/null
xdotool key --window "$window" alt+Return
sleep 1
geometry=$(probe show-window)
set -- $geometry
[ "${3:-1024}" -lt 1024 ] && [ "${4:-768}" -lt 768 ] || fail "Alt+Enter did not make a window of its own ($geometry)"
shot window.png

xdotool key --window "$window" Escape
for _ in $(seq 100); do kill -0 "$kelvarin_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$kelvarin_pid" 2>/dev/null && fail "Escape did not end the show"
wait "$kelvarin_pid"
status=$?
kelvarin_pid=
[ "$status" = 0 ] || fail "the show ended with status $status after Escape"

mkdir -p "$out/no-sound"
printf 'pcm.!default { type hw; card 99 }\nctl.!default { type hw; card 99 }\n' > "$out/no-sound/.asoundrc"
# The dialog's controls, one text a line, once it is there.
dialog_controls() {
    local controls
    controls=$(probe dialog-controls "$caption") || fail "no dialog \"$caption\" without a sound device"
    printf '%s\n' "$controls" > "$out/controls-no-sound.txt"
    printf '%s\n' "$controls"
}
HOME="$out/no-sound" "$wine" "$build/$program" --rate 22050 --no-cache >"$out/kelvarin.log" 2>&1 &
kelvarin_pid=$!
dialog_controls | grep -qxF 'no sound device' || fail "without a sound device the dialog does not say so"
[ "$(probe checked "$caption" 22050)" = 1 ] && [ "$(probe checked "$caption" mute)" = 0 ] ||
    fail "without a sound device --rate 22050 did not stay checked"
probe click "$caption" nop || fail "cannot click \"nop\""
for _ in $(seq 100); do kill -0 "$kelvarin_pid" 2>/dev/null || break; sleep 0.1; done
wait "$kelvarin_pid"
kelvarin_pid=
HOME="$out/no-sound" "$wine" "$build/$program" --window --no-cache >"$out/kelvarin.log" 2>&1 &
kelvarin_pid=$!
dialog_controls | grep -qxF 'no sound device' || fail "without a sound device the dialog does not say so"
[ "$(probe checked "$caption" mute)" = 1 ] && [ "$(probe checked "$caption" 44100)" = 0 ] ||
    fail "without a sound device the dialog did not start on \"mute\""
sleep 0.5
shot dialog-no-sound.png
probe click "$caption" 44100 || fail "cannot click \"44100\""
probe click "$caption" ok || fail "cannot click \"ok\""
box=$(probe dialog-controls error) || fail "no message box captioned \"error\" without a sound device"
printf '%s\n' "$box" | grep -qxF 'audio...' || fail "the message box says: $(echo $box)"
shot message-box.png
probe click error OK || fail "cannot click the message box's OK"
for _ in $(seq 100); do kill -0 "$kelvarin_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$kelvarin_pid" 2>/dev/null && fail "the show did not end after the message box"
wait "$kelvarin_pid"
status=$?
kelvarin_pid=
[ "$status" = 1 ] || fail "the show ended with status $status after the message box, not 1"
grep -q '^kelvarin: no sound device could be opened (.*); "mute" in the dialog or --rate 0 plays the show without sound' \
    "$out/kelvarin.log" || fail "without a sound device the show said: $(cat "$out/kelvarin.log")"
say "dialog, scene, Alt+Enter, Escape, the dialog without sound and the message box as expected; screenshots in $out"
