#!/bin/bash
# kelvarin.exe's dialog at 100 % and 150 % scaling (96 and 144 dots per
# inch, Wine's LogPixels) on a private X server: at each the dialog appears,
# every control lies wholly inside its client area, and at 144 dpi the
# dialog is about 1.5 times the size it has at 96 (its template is in
# dialog units, which follow the font). The setting is put back to 96 at
# the end.
# Usage: tests/e2e/windows_dpi.sh BUILD_DIR WINE WINEPREFIX
# Needs Xvfb; without it it ends with status 77 (skipped), or with
# KLV_REQUIRE_REAL_WINDOW set fails. The geometry at each setting is left in
# BUILD_DIR/e2e-windows-dpi/.
set -u
build=$1 wine=$2 prefix=$3
# Wine maps file names through the Unix locale: a UTF-8 one, whatever the caller's.
export LC_ALL=C.UTF-8
caption='kelvarin64k_final_inDAwin/tarvose`02'
out=$build/e2e-windows-dpi
e2e_name=windows_dpi
. "${0%/*}/common.sh"
end_wine() { WINEPREFIX="$prefix" "$(dirname "$wine")/wineserver" -k 2>/dev/null; }
set_dpi() { "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
e2e_end_programs() { set_dpi 96; end_wine; }
e2e_after_display() {
    wait 2>/dev/null
    # Wine's services again, for the tests after this one, with their output
    # going nowhere (they would hold a test's output pipe open).
    env -u DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all "$wine" cmd /c exit >/dev/null 2>&1 </dev/null
}

need_tools "apt-get install -y xvfb" Xvfb
rm -rf "$out"
mkdir -p "$out"
end_wine
start_xvfb 1024x768x24
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=

for dpi in 96 144; do
    set_dpi "$dpi" || fail "cannot set LogPixels to $dpi"
    "$wine" "$build/kelvarin.exe" --rate 0 --no-cache >"$out/kelvarin-$dpi.log" 2>&1 &
    kelvarin_pid=$!
    "$wine" "$build/window_probe.exe" dialog-geometry "$caption" | tr -d '\r' >"$out/geometry-$dpi.txt" ||
        fail "no dialog at $dpi dpi"
    "$wine" "$build/window_probe.exe" click "$caption" nop || fail "cannot click \"nop\" at $dpi dpi"
    for _ in $(seq 100); do kill -0 "$kelvarin_pid" 2>/dev/null || break; sleep 0.1; done
    wait "$kelvarin_pid" 2>/dev/null
    kelvarin_pid=
    # Every control inside the client area, none of them empty.
    outside=$(awk 'NR == 1 { w = $2; h = $3; next }
                   $3 <= 0 || $4 <= 0 || $1 < 0 || $2 < 0 || $1 + $3 > w || $2 + $4 > h { print }' \
              "$out/geometry-$dpi.txt")
    [ -z "$outside" ] || fail "at $dpi dpi controls lie outside the $(head -1 "$out/geometry-$dpi.txt"): $outside"
    [ "$(wc -l < "$out/geometry-$dpi.txt")" -gt 10 ] || fail "at $dpi dpi the dialog has only: $(cat "$out/geometry-$dpi.txt")"
done
set_dpi 96
read -r _ w96 h96 < "$out/geometry-96.txt"
read -r _ w144 h144 < "$out/geometry-144.txt"
awk -v a="$w96" -v b="$w144" -v c="$h96" -v d="$h144" \
    'BEGIN { exit !(b >= 1.35 * a && b <= 1.65 * a && d >= 1.35 * c && d <= 1.65 * c) }' ||
    fail "the dialog is ${w96}x${h96} at 96 dpi and ${w144}x${h144} at 144 dpi, not about 1.5 times the size"
say "the dialog is ${w96}x${h96} at 96 dpi and ${w144}x${h144} at 144 dpi, every control inside it"
