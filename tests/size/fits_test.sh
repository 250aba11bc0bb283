#!/bin/bash
# tests/size/fits.sh against copies of kelvarin-64k cut or padded around a
# limit: a copy of exactly the limit fits, one byte more does not (status 1
# and a line naming the excess), and KLV_SIZE_FITS=report reports that copy
# with status 0. The last row is the real limit against a copy padded past
# it, whatever the show's size today.
# Usage: tests/size/fits_test.sh PROGRAM
set -u

[ $# -eq 1 ] || { echo "usage: $0 PROGRAM" >&2; exit 2; }
fits=${0%/*}/fits.sh
program=$1
[ -f "$program" ] || { echo "fits_test: $program is missing" >&2; exit 1; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

size=$(stat -c %s "$program")
real=65536
padded=$((size > real ? size + 1 : real + 1))

failures=0
# Columns: bytes of the copy, limit (- for the script's own), KLV_SIZE_FITS, status expected, what
# the line must say.
while read -r bytes limit mode want says; do
    cp "$program" "$work/kelvarin-64k" && truncate -s "$bytes" "$work/kelvarin-64k" || exit 1
    [ "$limit" = - ] && limit=  # the script's own limit
    out=$(KLV_SIZE_FITS=$mode "$fits" "$work/kelvarin-64k" $limit 2>&1)
    status=$?
    if [ "$status" -ne "$want" ] || [[ "$out" != *"$says"* ]]; then
        echo "FAIL: $bytes bytes, limit ${limit:-default}, $mode: status $status (want $want): $out"
        failures=$((failures + 1))
    else
        echo "ok: $bytes bytes, limit ${limit:-default}, $mode: $out" | head -1
    fi
done <<EOF
$size $size enforce 0 0 to spare
$((size + 1)) $size enforce 1 1 more than the limit of $size
$((size + 1)) $size report 0 1 more than the limit of $size
$real $real enforce 0 fits in $real
$padded - enforce 1 more than the limit of $real
EOF

# The padded copy must have been the only difference: the real program,
# unchanged, is reported with the same size it has.
out=$(KLV_SIZE_FITS=report "$fits" "$program" 2>&1)
[[ "$out" == *"$size bytes"* ]] || { echo "FAIL: $program reported as: $out"; failures=$((failures + 1)); }
[ $failures -eq 0 ]
