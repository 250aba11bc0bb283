#!/bin/sh
# The render tool built for the web (run by node) with a FIFO under a cache
# file's name in a complete cache (so that the list names the file): out.xm,
# 07.tga or kelvarin.sums. A FIFO without a writer must
# neither be waited on nor read: the run ends normally within a minute and
# the name then holds the regular file the run made.
#   tests/web/fifo.sh WEB_KELVARIN_RENDER_JS
set -eu
web=$(realpath "$1")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvarin-fifo.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
for name in out.xm 07.tga kelvarin.sums; do
  dir="$scratch/$name"
  mkdir -p "$dir"
  (cd "$dir" && node "$web" --dir . --rate 44100 --until-ms 1 --quiet)
  rm "$dir/$name"
  mkfifo "$dir/$name"
  status=0
  (cd "$dir" && timeout 60 node "$web" --dir . --rate 44100 --until-ms 1 --quiet) >"$dir.log" 2>&1 || status=$?
  if [ "$status" -eq 124 ]; then
    echo "FAIL a FIFO at $name: the run waited on it"
    failures=$((failures + 1))
  elif [ "$status" -ne 0 ] || [ ! -f "$dir/$name" ] || [ -p "$dir/$name" ]; then
    echo "FAIL a FIFO at $name: status $status, $(ls -l "$dir/$name" 2>&1); $(cat "$dir.log")"
    failures=$((failures + 1))
  else
    echo "ok   a FIFO at $name is replaced, not waited on"
  fi
done
[ "$failures" -eq 0 ]
