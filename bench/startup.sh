#!/bin/sh
# The start-up of kelvarin-render to its first millisecond of show, the
# figure a player waits for before the first frame:
#   cold  an empty cache directory: the music and the textures are made and
#         written (about 11 MB);
#   warm  the cache of the run before: every file read and checked against
#         its CRC-32 in kelvarin.sums.
# Each is `kelvarin-render --rate 44100 --until-ms 1 --quiet --dir D`, timed
# from its start to its exit; the script prints the median of each, in
# milliseconds. With several build directories the builds take turns round
# by round (a cold and a warm start each), so that a change in the
# machine's load falls on all of them alike and they can be compared side
# by side.
#
# Usage: bench/startup.sh BUILD_DIR... [ROUNDS]   (default 30 rounds; needs python3)
set -eu

rounds=30
builds=""
for argument in "$@"; do
  case $argument in
    *[!0-9]*|'') builds="$builds $argument" ;;
    *) rounds=$argument ;;
  esac
done
[ -n "$builds" ] || { echo "usage: $0 BUILD_DIR... [ROUNDS]" >&2; exit 2; }
command -v python3 >/dev/null 2>&1 || { echo "startup: needs python3" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM

# shellcheck disable=SC2086
python3 - "$scratch" "$rounds" $builds <<'PYTHON'
import os, shutil, statistics, subprocess, sys, time

scratch, rounds, builds = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
tools = []
for build in builds:
    tool = os.path.join(os.path.abspath(build), "kelvarin-render")
    if not os.access(tool, os.X_OK):
        sys.exit("startup: no kelvarin-render in %s" % build)
    tools.append(tool)

def start(tool, directory):
    began = time.perf_counter()
    subprocess.run([tool, "--rate", "44100", "--until-ms", "1", "--quiet", "--dir", directory],
                   check=True, stdin=subprocess.DEVNULL)
    return (time.perf_counter() - began) * 1000

cold = [[] for _ in tools]
warm = [[] for _ in tools]
for round_ in range(rounds + 1):  # round 0 warms the system's caches and is not counted
    for i, tool in enumerate(tools):
        directory = os.path.join(scratch, "cache%d" % i)
        shutil.rmtree(directory, ignore_errors=True)
        os.mkdir(directory)  # older builds do not make it
        c = start(tool, directory)
        w = start(tool, directory)
        if round_:
            cold[i].append(c)
            warm[i].append(w)

print("%-40s %10s %10s" % ("build", "cold_ms", "warm_ms"))
for i, build in enumerate(builds):
    print("%-40s %10.1f %10.1f" % (build, statistics.median(cold[i]), statistics.median(warm[i])))
PYTHON
