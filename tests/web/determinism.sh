#!/bin/sh
# The render tool built for the web (run by node) against the native one:
# the same frame index for the first 30 s of the muted show, the same
# textures (the NN.tga cache files), and with sound the same out.xm, index
# and heard audio for the first 3 s. Files that differ are kept in
# KEEP_DIRECTORY (both versions) when it is given.
#   tests/web/determinism.sh NATIVE_KELVARIN_RENDER WEB_KELVARIN_RENDER_JS [KEEP_DIRECTORY]
set -eu
native=$(realpath "$1")
web=$(realpath "$2")
keep=${3:-}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvarin-determinism.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0

check() {  # what, file in the native run, the same file in the web run
  if cmp -s "$2" "$3"; then
    echo "ok   $1"
  else
    echo "FAIL $1: $(basename "$2") differs"
    if [ -n "$keep" ]; then
      mkdir -p "$keep"
      cp "$2" "$keep/native-$(basename "$2")"
      cp "$3" "$keep/web-$(basename "$3")"
    fi
    failures=$((failures + 1))
  fi
}

run() {  # name, options...
  name=$1
  shift
  mkdir -p "$scratch/native-$name" "$scratch/web-$name"
  (cd "$scratch/native-$name" && "$native" "$@" --dir . --index index.tsv --quiet)
  (cd "$scratch/web-$name" && node "$web" "$@" --dir . --index index.tsv --quiet)
}

run mute --rate 0 --until-ms 30000
check "the muted show's first 30 s: the same frame index" "$scratch/native-mute/index.tsv" "$scratch/web-mute/index.tsv"
count=0
for texture in "$scratch"/native-mute/??.tga; do
  check "texture $(basename "$texture")" "$texture" "$scratch/web-mute/$(basename "$texture")"
  count=$((count + 1))
done
[ "$count" -eq 28 ] || { echo "FAIL the native run wrote $count textures, not 28"; failures=$((failures + 1)); }

run sound --rate 44100 --until-ms 3000 --audio heard.wav
check "with sound: the same out.xm" "$scratch/native-sound/out.xm" "$scratch/web-sound/out.xm"
check "with sound: the same frame index" "$scratch/native-sound/index.tsv" "$scratch/web-sound/index.tsv"
check "with sound: the same heard audio" "$scratch/native-sound/heard.wav" "$scratch/web-sound/heard.wav"

if [ "$failures" -ne 0 ]; then
  echo "$failures determinism check(s) failed"
  exit 1
fi
echo "all determinism checks passed"
