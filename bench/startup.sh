#!/bin/sh
# The start-up of kelvarin-render to its first millisecond of show, the
# figure a player waits for before the first frame:
#   cold  an empty cache directory: the music and the textures are made and
#         written (about 11 MB);
#   warm  the cache of the run before: every file read and checked against
#         its CRC-32 in kelvarin.sums.
# Each is `kelvarin-render --rate 44100 --until-ms 1 --quiet --dir D
# --threads N`, timed from its start to its exit, for every thread count of
# STARTUP_THREADS ("1 2 4 all" by default; "all" gives no --threads, the
# program's default: the processors it may run on); the script prints the
# median of each, in milliseconds, with the machine's load average before
# and after. The builds and the thread counts take turns round by round (a
# cold and a warm start each), so that a change in the machine's load falls
# on all of them alike and they can be compared side by side. A build
# without --threads is measured at "all" only. Pin the whole script to the
# cores to measure on: taskset -c 3-6 bench/startup.sh build.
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
counts = os.environ.get("STARTUP_THREADS", "1 2 4 all").split()
runs = []  # (build, tool, threads)
for build in builds:
    tool = os.path.join(os.path.abspath(build), "kelvarin-render")
    if not os.access(tool, os.X_OK):
        sys.exit("startup: no kelvarin-render in %s" % build)
    usage = subprocess.run([tool, "--help"], capture_output=True, text=True).stdout
    for count in counts:
        if count == "all" or "--threads" in usage:
            runs.append((build, tool, count))

def start(tool, directory, count):
    threads = [] if count == "all" else ["--threads", count]
    began = time.perf_counter()
    subprocess.run([tool, "--rate", "44100", "--until-ms", "1", "--quiet", "--dir", directory] + threads,
                   check=True, stdin=subprocess.DEVNULL)
    return (time.perf_counter() - began) * 1000

load_before = os.getloadavg()
cold = [[] for _ in runs]
warm = [[] for _ in runs]
for round_ in range(rounds + 1):  # round 0 warms the system's caches and is not counted
    for i, (build, tool, count) in enumerate(runs):
        directory = os.path.join(scratch, "cache%d" % i)
        shutil.rmtree(directory, ignore_errors=True)
        os.mkdir(directory)  # older builds do not make it
        c = start(tool, directory, count)
        w = start(tool, directory, count)
        if round_:
            cold[i].append(c)
            warm[i].append(w)
load_after = os.getloadavg()

print("%-40s %8s %10s %10s" % ("build", "threads", "cold_ms", "warm_ms"))
for i, (build, tool, count) in enumerate(runs):
    print("%-40s %8s %10.1f %10.1f" % (build, count, statistics.median(cold[i]), statistics.median(warm[i])))
print("load average before %.2f %.2f %.2f, after %.2f %.2f %.2f; %d processors allowed"
      % (load_before + load_after + (len(os.sched_getaffinity(0)),)))
PYTHON
