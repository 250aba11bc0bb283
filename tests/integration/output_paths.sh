#!/bin/sh
# kelvarin-render's outputs in folders named with any letters: --dir,
# --index, --frames, --audio and --dump-textures into a folder whose name
# has a space, é, Ω and ж, given as a relative path from inside such a
# folder and as an absolute one, and into a folder whose path is longer
# than 260 characters. Every row must write the same files with the same
# bytes as the row of a plain ASCII folder.
#
# Usage: tests/integration/output_paths.sh posix|windows RENDER...
# Each RENDER (a program, or a wrapper that runs it under Wine) runs every
# row; the first makes the cache files in each, the others find the ASCII
# row's there. With windows the absolute paths are given as Windows names (Z:\...,
# Wine's drive for /). The Windows build passes two: the program as
# shipped, and the same program without its manifest, whose process code
# page is the system's (not UTF-8, as on Windows before 10 version 1903):
# there any name that reaches the system through a narrow call loses the
# letters its code page lacks, and the row fails.
set -u
system=$1
shift
work=$(mktemp -d /tmp/kelvarin-paths-XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0

# The name a program is given for the Unix path $1.
name_for() {
    if [ "$system" = windows ]; then printf 'Z:%s' "$1" | tr / '\\'; else printf '%s' "$1"; fi
}

# run RENDER WHERE OUT: the two runs with every output under OUT (a name the
# program understands), started in the folder WHERE.
run() {
    (cd "$2" &&
     "$1" --quiet --dir "$3/cache" --from-ms 30000 --until-ms 31000 --every 20 --frames "$3/frames" \
         --index "$3/index.tsv" --audio "$3/audio.wav" &&
     "$1" --quiet --dir "$3/cache" --dump-textures "$3/textures") >"$work/said" 2>&1
}

# sums DIR: a checksum line for every file under DIR, by name.
sums() { (cd "$1" && find . -type f | LC_ALL=C sort | xargs -d '\n' sha256sum); }

letters='Spiele é Ω ж'
long=$work/long
while [ ${#long} -le 270 ]; do long="$long/$letters folder of a long path"; done

render=$1
mkdir -p "$work/ascii"
if ! run "$render" "$work" "$(name_for "$work/ascii/out")"; then
    echo "the ASCII row failed: $(cat "$work/said")"
    exit 1
fi
sums "$work/ascii/out" > "$work/ascii.sums"
[ -s "$work/ascii.sums" ] || { echo "the ASCII row wrote nothing"; exit 1; }

n=0
for render in "$@"; do
    n=$((n + 1))
    # what: where the program starts; the name it is given; the folder it means.
    # The long path's handling does not depend on the code page: the first
    # program alone takes that row.
    rows="relative absolute long"
    [ $n = 1 ] || rows="relative absolute"
    for row in $rows; do
        base=$work/$n-$row/$letters
        case $row in
          relative) where=$base out=out ;;
          absolute) where=$work out=$(name_for "$base/out") ;;
          long) base=$long-$n where=$work out=$(name_for "$base/out") ;;
        esac
        mkdir -p "$base"
        # After the first program the cache is the ASCII row's, copied in:
        # the later programs read it there instead of making it again.
        [ $n = 1 ] || { mkdir -p "$base/out" && cp -R "$work/ascii/out/cache" "$base/out/cache"; }
        if ! run "$render" "$where" "$out"; then
            echo "program $n, $row path ($out): $(cat "$work/said")"
            failed=1
            continue
        fi
        if ! sums "$base/out" | diff "$work/ascii.sums" - >"$work/diff"; then
            echo "program $n, $row path ($out): not the ASCII row's files:"
            cat "$work/diff"
            failed=1
        fi
    done
done
[ $failed = 0 ] && echo "every output in every folder, the same bytes as in the ASCII one"
exit $failed
