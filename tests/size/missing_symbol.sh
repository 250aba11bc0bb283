#!/bin/sh
# The size build, run with a library that lacks the symbols it imports
# (a stand-in SDL library with none, put first by LD_LIBRARY_PATH): one
# line that names the missing symbol, status 127, no signal and nothing on
# the standard output; the same for the unpacked and the packed program.
# Usage: tests/size/missing_symbol.sh STANDIN_DIR PROGRAM...
set -u
[ $# -ge 2 ] || { echo "usage: $0 STANDIN_DIR PROGRAM..." >&2; exit 2; }
standin=$(readlink -f "$1")
shift
[ -f "$standin/libSDL2-2.0.so.0" ] || { echo "FAIL: no stand-in library in $standin"; exit 1; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail=0
for program in "$@"; do
    # Arguments that make the show start SDL at once (no dialog); nothing
    # is shown, since the first call ends the program.
    (cd "$work" && LD_LIBRARY_PATH="$standin" exec "$program" --no-dialog --window --cache-dir "$work/cache") \
        >"$work/out" 2>"$work/err"
    status=$?
    line=$(cat "$work/err")
    if [ $status -ne 127 ] || [ -s "$work/out" ] || [ "$(wc -l <"$work/err")" -ne 1 ] ||
       ! printf '%s\n' "$line" | grep -Eq 'undefined symbol: SDL_[A-Za-z0-9_]+'; then
        echo "FAIL: ${program##*/}: status $status (wanted 127), standard error:"
        head -c 600 "$work/err" | od -c | head -8
        fail=1
    else
        echo "ok: ${program##*/}: $line"
    fi
done
exit $fail
