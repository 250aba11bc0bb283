#!/bin/sh
# The size build computes the normal build's show: its render tool (the
# show library built with the size flags, kelvarin-render-size) gives the
# same frame index, the same sound and the same cache files over the whole
# show as the normal build's kelvarin-render.
# Usage: tests/size/same_outputs.sh NORMAL_BUILD SIZE_BUILD
set -eu
normal=$(cd "$1" && pwd)/kelvarin-render
small=$(cd "$2" && pwd)/kelvarin-render-size
[ -x "$normal" ] || { echo "same_outputs: $normal is missing" >&2; exit 1; }
[ -x "$small" ] || { echo "same_outputs: $small is missing (cmake --build $2 --target kelvarin-render-size)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for build in normal small; do
    eval exe=\$$build
    mkdir -p "$work/$build/cache"
    "$exe" --quiet --dir "$work/$build/cache" --rate 44100 \
        --index "$work/$build/index.txt" --audio "$work/$build/sound.wav" &
done
wait
status=0
for file in index.txt sound.wav $(cd "$work/normal/cache" && ls); do
    name=$file
    [ -f "$work/normal/$file" ] || name=cache/$file
    if ! cmp -s "$work/normal/$name" "$work/small/$name"; then
        echo "same_outputs: FAIL: $name differs between the normal and the size build" >&2
        status=1
    fi
done
[ "$(ls "$work/normal/cache" | wc -l)" -eq "$(ls "$work/small/cache" | wc -l)" ] ||
    { echo "same_outputs: FAIL: the builds made different cache files" >&2; status=1; }
[ $status -eq 0 ] && echo "same_outputs: index ($(wc -l <"$work/normal/index.txt") frames), the sound and $(ls "$work/normal/cache" | wc -l) cache files alike"
exit $status
