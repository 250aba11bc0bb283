#!/bin/sh
# The size build, run with an SDL library it cannot use, put first by
# LD_LIBRARY_PATH: one line that names what is missing, status 127, no
# signal and nothing on the standard output; the same for the unpacked and
# the packed program. The cases:
#   symbol   a stand-in SDL library with none of SDL's routines: the line
#            names the first routine the program looks for;
#   library  an empty file in the library's place (not a shared object):
#            the line names the library.
# Usage: tests/size/missing_symbol.sh STANDIN_DIR PROGRAM...
set -u
[ $# -ge 2 ] || { echo "usage: $0 STANDIN_DIR PROGRAM..." >&2; exit 2; }
standin=$(readlink -f "$1")
shift
[ -f "$standin/libSDL2-2.0.so.0" ] || { echo "FAIL: no stand-in library in $standin"; exit 1; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty" && : >"$work/empty/libSDL2-2.0.so.0" || exit 1
fail=0
# case, library directory, the line's words (an extended regular expression)
while read -r case dir words; do
    eval dir=$dir
    for program in "$@"; do
        # Arguments that make the show start SDL at once (no dialog);
        # nothing is shown, since the program ends before SDL starts.
        (cd "$work" && LD_LIBRARY_PATH="$dir" exec "$program" --no-dialog --window --cache-dir "$work/cache") \
            >"$work/out" 2>"$work/err"
        status=$?
        line=$(cat "$work/err")
        if [ $status -ne 127 ] || [ -s "$work/out" ] || [ "$(wc -l <"$work/err")" -ne 1 ] ||
           ! printf '%s\n' "$line" | grep -Eq "$words"; then
            echo "FAIL: $case: ${program##*/}: status $status (wanted 127), standard error:"
            head -c 600 "$work/err" | od -c | head -8
            fail=1
        else
            echo "ok: $case: ${program##*/}: $line"
        fi
    done
done <<'CASES'
symbol  $standin      undefined symbol: SDL_[A-Za-z0-9_]+
library $work/empty   libSDL2-2\.0\.so\.0
CASES
exit $fail
