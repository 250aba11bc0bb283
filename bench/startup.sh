#!/bin/sh
# The start-up of kelvarin-render to its first millisecond of show, the
# figure a player waits for before the first frame:
#   cold  an empty cache directory: the music and the textures are made and
#         written (about 11 MB);
#   warm  the cache of the previous run: every file read and checked
#         against its CRC-32 in kelvarin.sums.
# Each is `kelvarin-render --rate 44100 --until-ms 1 --quiet --dir D`, timed
# by hyperfine (Debian: hyperfine), D made empty before each cold run (older
# builds do not make it); the script prints the median of each in
# milliseconds. With several build directories they are measured one after
# the other in one run, so that they can be compared side by side.
#
# Usage: bench/startup.sh BUILD_DIR... [ROUNDS]   (ROUNDS runs each, default 30)
set -eu

say() { echo "startup: $*" >&2; }
command -v hyperfine >/dev/null 2>&1 || { say "needs hyperfine (apt-get install hyperfine)"; exit 1; }
command -v python3 >/dev/null 2>&1 || { say "needs python3"; exit 1; }

rounds=30
builds=""
for argument in "$@"; do
  case $argument in
    *[!0-9]*|'') builds="$builds $argument" ;;
    *) rounds=$argument ;;
  esac
done
[ -n "$builds" ] || { echo "usage: $0 BUILD_DIR... [ROUNDS]" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM

median() {
  python3 -c 'import json, sys; print("%.1f" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' "$1"
}

printf '%-40s %10s %10s\n' build cold_ms warm_ms
i=0
for build in $builds; do
  tool=$(cd "$build" && pwd)/kelvarin-render
  [ -x "$tool" ] || { say "no kelvarin-render in $build"; exit 1; }
  i=$((i + 1))
  dir=$scratch/cache$i
  run="$tool --rate 44100 --until-ms 1 --quiet --dir $dir"
  hyperfine -N --style none --runs "$rounds" \
    --prepare "sh -c 'rm -rf $dir && mkdir $dir'" --export-json "$scratch/cold$i.json" \
    "$run" >"$scratch/log" 2>&1 || { cat "$scratch/log" >&2; exit 1; }
  # The last cold run left a complete cache: every warm run reads it.
  hyperfine -N --style none --runs "$rounds" --warmup 2 --export-json "$scratch/warm$i.json" \
    "$run" >"$scratch/log" 2>&1 || { cat "$scratch/log" >&2; exit 1; }
  printf '%-40s %10s %10s\n' "$build" "$(median "$scratch/cold$i.json")" "$(median "$scratch/warm$i.json")"
done
