#!/bin/sh
# The packed Windows program under Wine: its command line reaches the
# program (its answer and status are the program's own); cut short
# anywhere in the payload, one byte too long or with a byte of the payload
# changed, it says so in one line with status 127 and runs nothing of the
# program; cut inside the stub's headers or sections, the system's loader
# refuses it (Wine: "failed to start", status 1), before any of it runs.
# Usage: stub_failures_windows.sh PACKED_PROGRAM WINE WINEPREFIX
#   PACKED_PROGRAM: kelvarin-64k.exe.cm or .lzma, or kelvarin-64k.exe itself
#   (the packer's choice), with kelvarin-64k.exe.sizes beside it.
# Without the file (a Windows build made without scripts/build.sh windows)
# it ends with status 77 (skipped), unless KLV_REQUIRE_REAL_WINDOW is set
# (continuous integration), where that fails.
set -u
if [ ! -f "$1" ]; then
    [ -n "${KLV_REQUIRE_REAL_WINDOW:-}" ] && { echo "stub_failures_windows: FAIL: $1 is missing"; exit 1; }
    echo "stub_failures_windows: SKIP: $1 is missing (scripts/build.sh windows makes it)"
    exit 77
fi
packed=$(readlink -f "$1")
wine=$2
export WINEPREFIX="$3" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
case $packed in
    *.exe) sizes=$packed.sizes coder=$(awk '$1 == "chosen" { print $2 }' "$packed.sizes") ;;
    *) sizes=${packed%.*}.sizes coder=${packed##*.} ;;
esac
. "${0%/*}/packed_sizes.sh"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail=0

# run FILE ARGS...: FILE (copied to a name ending in .exe) under Wine, its
# status in $status, its standard output and error in $work/out, $work/err
# without Windows line ends.
run() {
    cp "$1" "$work/run.exe"
    shift
    "$wine" "$work/run.exe" "$@" >"$work/out.raw" 2>"$work/err.raw" </dev/null
    status=$?
    tr -d '\r' <"$work/out.raw" >"$work/out"
    tr -d '\r' <"$work/err.raw" >"$work/err"
}

# expect CASE STATUS OUT ERR: the last run ended with STATUS and wrote
# exactly OUT and ERR (one line each, or nothing).
expect() {
    if [ "$status" -ne "$2" ] || [ "$(cat "$work/out")" != "$3" ] || [ "$(cat "$work/err")" != "$4" ] ||
       [ "$(wc -l <"$work/err")" -gt 1 ]; then
        echo "FAIL: $1: status $status (wanted $2), standard output and error:"
        head -c 300 "$work/out"; head -c 300 "$work/err"
        fail=1
    fi
}

run "$packed" --version
expect "--version" 0 "kelvarin 1.0.0" ""
run "$packed" --mode 1x1
expect "a bad --mode" 2 "" "kelvarin: bad value for --mode: '1x1' (320x200, 320x240, 640x480 or 800x600, optionally x32, x24 or x16) (try --help)"

short="kelvarin-64k: the file is cut short: it cannot be unpacked"
damaged="kelvarin-64k: the file is damaged: it cannot be unpacked"

# The loader's refusals (Wine says so on the standard output and ends with
# status 1): nothing of the stub runs, so none of its lines. Cut inside the
# padding at the end of its last section, the loader may take it: then the
# stub says that it is cut short.
for length in 100 $((stub / 2)) $((stub - 1)); do
    head -c "$length" "$packed" >"$work/cut"
    run "$work/cut" --version
    [ "$length" -eq $((stub - 1)) ] && [ "$status" -eq 127 ] && [ "$(cat "$work/err")" = "$short" ] && continue
    if [ "$status" -ne 1 ] || grep -q kelvarin "$work/out" "$work/err"; then
        echo "FAIL: cut at $length bytes (inside the stub's $stub): status $status, not the loader's refusal"
        fail=1
    fi
done

for length in $stub $((stub + 1000)) $((stub + 40000)) $((size - 1)); do
    [ "$length" -lt "$size" ] || { echo "FAIL: the payload is too short for a cut at $length"; fail=1; continue; }
    head -c "$length" "$packed" >"$work/cut"
    run "$work/cut" --version
    expect "cut at $length bytes (the stub is $stub)" 127 "" "$short"
done
cp "$packed" "$work/longer" && printf x >>"$work/longer"
run "$work/longer" --version
expect "a byte too many" 127 "" "$damaged"

# Bytes changed across the payload, the last one too (where an arithmetic
# code may have room to spare): the payload's CRC-32 does not match.
for at in 0 1 $((payload / 3)) $((payload / 2)) $((payload - 1)); do
    cp "$packed" "$work/flipped"
    old=$(od -An -tu1 -j $((stub + at)) -N1 "$packed" | tr -d ' ')
    printf "\\$(printf %03o $(( (old ^ 0x20) & 255 )))" |
        dd of="$work/flipped" bs=1 seek=$((stub + at)) conv=notrunc status=none
    run "$work/flipped" --version
    expect "a changed byte $at bytes into the payload" 127 "" "$damaged"
done
[ $fail = 0 ] && echo "stub_failures_windows ($coder): the command line, the loader's refusals, cuts, a longer file and changed bytes as expected"
exit $fail
