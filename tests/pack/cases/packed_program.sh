#!/bin/sh
# A packed program runs as the program itself: the same arguments (spaces
# and an empty one kept), the same environment, its exit status; it runs
# from a memory file, and the stub writes no file.
# Usage: packed_program.sh PACKED_PROGRAM
set -u
packed=$(readlink -f "$1")
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
PACK_ECHO="a value" "$packed" one "two words" "" >out.txt 2>err.txt
status=$?
printf 'arg one\narg two words\narg \nenv a value\nunpacked\n' >want.txt
fail=0
[ $status -eq 3 ] || { echo "FAIL: status $status, not 3 (the number of arguments)"; fail=1; }
cmp -s out.txt want.txt || { echo "FAIL: the packed program's output:"; cat out.txt err.txt; fail=1; }
[ "$(ls -A)" = "$(printf 'err.txt\nout.txt\nwant.txt')" ] || { echo "FAIL: files written: $(ls -A)"; fail=1; }
# Damaged bytes inside the payload end it with a message, never status 0.
cp "$packed" damaged && chmod +w damaged
size=$(stat -c %s damaged)
printf '\377\377\377\377\377\377\377\377' | dd of=damaged bs=1 seek=$((size * 3 / 4)) conv=notrunc status=none
./damaged >/dev/null 2>err.txt
status=$?
[ $status -ne 0 ] || { echo "FAIL: a damaged packed program ended with status 0"; fail=1; }
exit $fail
