#!/bin/bash
# Whether kelvarin-64k fits in its limit: one line with its size, the limit
# and the bytes to spare (or too many), status 0 when it fits, 1 when not.
# Usage: tests/size/fits.sh PROGRAM [LIMIT]   (LIMIT in bytes, 65536 unless
# given)
# With KLV_SIZE_FITS=report a program that does not fit is still reported,
# but the status is 0: CI runs it so until the show fits, and then with
# KLV_SIZE_FITS=enforce (the default here), so that a change that makes it
# not fit fails.
set -u

[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 PROGRAM [LIMIT]" >&2; exit 2; }
program=$1
limit=${2:-65536}
mode=${KLV_SIZE_FITS:-enforce}
case $limit in '' | *[!0-9]*) echo "fits: the limit '$limit' is not a number of bytes" >&2; exit 2 ;; esac
case $mode in enforce | report) ;; *) echo "fits: KLV_SIZE_FITS is enforce or report, not '$mode'" >&2; exit 2 ;; esac
[ -f "$program" ] || { echo "fits: $program is missing" >&2; exit 2; }

size=$(stat -c %s "$program") || exit 2
name=${program##*/}
if [ "$size" -le "$limit" ]; then
    echo "$name: $size bytes, fits in $limit ($((limit - size)) to spare)"
    exit 0
fi
echo "$name: $size bytes, $((size - limit)) more than the limit of $limit" >&2
if [ "$mode" = report ]; then
    echo "fits: reported only (KLV_SIZE_FITS=report)" >&2
    exit 0
fi
exit 1
