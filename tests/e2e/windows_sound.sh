#!/bin/bash
# What kelvarin.exe plays, heard through Wine's sound output: ALSA's file
# plugin stands in for the sound card and keeps every byte the device was
# given. After the device's leading silence those bytes equal, sample for
# sample, the WAV file kelvarin-render.exe writes for the same choices (the
# show at 44,100 Hz, 16-bit stereo), for the first 12 s that were heard (at
# least 10 s is required).
# Usage: tests/e2e/windows_sound.sh BUILD_DIR WINE WINEPREFIX [PROGRAM]
#   PROGRAM: the show's program in BUILD_DIR, kelvarin.exe unless given
#   (kelvarin-64k.exe must be heard as the normal build's reference too).
# Needs Xvfb, xdotool and python3; without them it ends with status 77
# (skipped), or with KLV_REQUIRE_REAL_WINDOW set fails. The heard bytes and
# the reference are left in BUILD_DIR/e2e-windows-sound/.
set -u
build=$1 wine=$2 prefix=$3 program=${4:-kelvarin.exe}
# Wine maps file names through the Unix locale: a UTF-8 one, whatever the caller's.
export LC_ALL=C.UTF-8
out=$build/e2e-windows-sound
e2e_name=windows_sound
if [ "$program" != kelvarin.exe ]; then
    out=$out-${program#kelvarin-}
    out=${out%.exe}
    e2e_name=windows_sound_${program%.exe}
fi
. "${0%/*}/common.sh"
end_wine() { WINEPREFIX="$prefix" "$(dirname "$wine")/wineserver" -k 2>/dev/null; }
e2e_end_programs() { end_wine; }
e2e_after_display() {
    wait 2>/dev/null
    # Wine's services again, for the tests after this one, with their output
    # going nowhere (they would hold a test's output pipe open).
    env -u DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all "$wine" cmd /c exit >/dev/null 2>&1 </dev/null
}

need_tools "apt-get install -y xvfb xdotool python3" Xvfb xdotool python3
# kelvarin-64k.exe is made by scripts/build.sh windows after the normal build.
[ -f "$build/$program" ] || skip "$build/$program is missing (scripts/build.sh windows makes it)"
rm -rf "$out"
mkdir -p "$out/home"
# Wine's sound driver opens ALSA's default device, which the home's ALSA
# configuration makes a file.
cat > "$out/home/.asoundrc" <<ALSA
pcm.!default {
  type file
  slave.pcm "null"
  file "$out/heard.raw"
  format "raw"
}
ALSA
end_wine

start_xvfb 800x600x24
export HOME="$out/home" WINEPREFIX="$prefix" WINEDEBUG=-all \
    WINEDLLOVERRIDES=mscoree,mshtml=

"$wine" "$build/kelvarin-render.exe" --quiet --no-cache --until-ms 30000 --audio "$out/reference.wav" \
    || fail "kelvarin-render.exe did not write the reference"
"$wine" "$build/$program" --no-dialog --window --no-cache >"$out/kelvarin.log" 2>&1 &
kelvarin_pid=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --name '^kelvarin$' 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || fail "no show window"
sleep 15
xdotool key --window "$window" Escape
for _ in $(seq 100); do kill -0 "$kelvarin_pid" 2>/dev/null || break; sleep 0.1; done
wait "$kelvarin_pid"
status=$?
kelvarin_pid=
[ "$status" = 0 ] || fail "the show ended with status $status after Escape"
[ -s "$out/heard.raw" ] || fail "nothing was heard"

python3 - "$out/heard.raw" "$out/reference.wav" <<'PY' || fail "the heard sound is not the show's"
import sys
heard = open(sys.argv[1], "rb").read()
reference = open(sys.argv[2], "rb").read()[44:]
def sound_starts(b):
    for i in range(0, len(b) - 3, 4):
        if b[i:i + 4] != b"\0\0\0\0":
            return i
    return len(b)
h, r = sound_starts(heard), sound_starts(reference)
# ALSA's file plugin takes bytes as fast as they come, not at the rate:
# Wine's device then runs ahead of real time, and past what the show could
# mix in the 15 s it played (under load its writer falls behind the device
# there). The first 12 s are the stretch it plays in real time.
n = min(len(heard) - h, len(reference) - r, 44100 * 4 * 12)
if n < 44100 * 4 * 10:
    sys.exit(f"only {n / 176400:.1f} s heard")
if heard[h:h + n] != reference[r:r + n]:
    at = next(i for i in range(n) if heard[h + i] != reference[r + i])
    sys.exit(f"the heard sound differs from the reference after {at // 4} frames")
print(f"windows_sound: {n / 176400:.1f} s heard, equal to the reference after {h // 4} frames of leading silence")
PY
