#!/bin/bash
# The show's processor use against the floor that any player of it pays:
# under a private Xvfb (640x480, SDL's software renderer, SDL's dummy sound
# driver) it runs bench_cpu_floor, then kelvarin (clicking "ok" in its
# dialog), and reads each process's processor time (all its threads) from
# /proc over the same stretch of playback. It prints both per cents of one
# core, their ratio, how long the show took from "ok" to its first scene
# (the start of the clock), and how many frames the show dropped. The show
# is measured twice: from a second after its clock starts (the first scene)
# and again from CPU_RATIO_LATER_AT seconds of the clock on (95 by default:
# the glowing ball over water), each against the floor. Both programs run
# pinned to the same cores (CPU_RATIO_CPUS, "0,1" by default, through
# taskset), and each per cent is processor time over the wall time actually
# measured, not over the nominal interval.
#
# Usage: bench/cpu_ratio.sh BUILD_DIR [ROUNDS]   (one round takes about two minutes)
# With several rounds it also prints the median of each figure.
# Needs Xvfb and xdotool. The cache files go to a scratch directory, made
# once with kelvarin-render, so every round starts from a warm cache;
# CPU_RATIO_COLD=1 empties it before each show instead (the start then
# includes making the music and the textures). CPU_RATIO_SECONDS changes
# the 20 s of each measurement.
set -u

seconds=${CPU_RATIO_SECONDS:-20}
cold=${CPU_RATIO_COLD:-0}
later_at=${CPU_RATIO_LATER_AT:-95}
cpus=${CPU_RATIO_CPUS:-0,1}
screen=640x480x24

say() { echo "cpu_ratio: $*" >&2; }
fail() { say "FAIL: $*"; exit 1; }

build=${1:-}
rounds=${2:-1}
[ -n "$build" ] || { echo "usage: $0 BUILD_DIR [ROUNDS]" >&2; exit 2; }
build=$(cd "$build" 2>/dev/null && pwd) || fail "no build directory $1"
for exe in kelvarin bench_cpu_floor kelvarin-render; do
    [ -x "$build/$exe" ] || fail "$build/$exe is missing"
done
for tool in Xvfb xdotool taskset; do
    command -v "$tool" >/dev/null || fail "$tool is missing: apt-get install -y xvfb xdotool util-linux"
done
pinned() { taskset -c "$cpus" "$@"; }
pinned true || fail "cannot pin to the cores $cpus (CPU_RATIO_CPUS)"

work=$(mktemp -d) || fail "cannot make a scratch directory"
xvfb_pid=
pid=
stop_process() {
    [ -n "$1" ] && kill -0 "$1" 2>/dev/null || return 0
    kill "$1" 2>/dev/null
    for _ in $(seq 20); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$1" 2>/dev/null
}
cleanup() {
    stop_process "$pid"
    stop_process "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 $screen -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n1 "$work/display")
export SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy

mkdir -p "$work/cache"
(cd "$work/cache" && "$build/kelvarin-render" --dir . --until-ms 1 --quiet) >/dev/null 2>&1 ||
    fail "kelvarin-render could not make the cache files"

hz=$(getconf CLK_TCK)
# Processor time of a whole process in clock ticks (user + system); the
# fields are counted after the command name, which may hold spaces.
ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }
now() { date +%s.%N; }
# Per cent of one core over the next $seconds seconds, divided by the wall
# time that passed between the two readings.
measure() {
    local before after started ended
    started=$(now)
    before=$(ticks "$1") || return 1
    sleep "$seconds"
    after=$(ticks "$1") || return 1
    ended=$(now)
    echo "$before $after $started $ended" | awk -v hz="$hz" '{printf "%.1f", ($2 - $1) * 100 / hz / ($4 - $3)}'
}

floor_round() {
    taskset -c "$cpus" "$build/bench_cpu_floor" $((seconds + 10)) >"$work/floor.log" 2>&1 &
    pid=$!
    sleep 2
    floor=$(measure "$pid") || fail "the floor program ended early: $(cat "$work/floor.log")"
    stop_process "$pid"
    pid=
}

# The clock starts when the show creates its audio output thread: the first
# thread made after SDL's own sound thread. Prints the seconds since $1.
wait_for_clock() {
    local since=$1 sound= tid
    for _ in $(seq 3000); do
        kill -0 "$pid" 2>/dev/null || return 1
        for task in /proc/"$pid"/task/*; do
            tid=${task##*/}
            if [ -z "$sound" ]; then
                case $(cat "$task/comm" 2>/dev/null) in SDLAudio*) sound=$tid ;; esac
            elif [ "$tid" -gt "$sound" ]; then
                echo "$(now) $since" | awk '{printf "%.2f", $1 - $2}'
                return 0
            fi
        done
        sleep 0.02
    done
    return 1
}

show_round() {
    [ "$cold" = 1 ] && rm -f "$work"/cache/*
    (cd "$work/cache" && exec taskset -c "$cpus" "$build/kelvarin" --cache-dir "$work/cache") >"$work/show.log" 2>&1 &
    pid=$!
    local dialog=
    for _ in $(seq 100); do
        dialog=$(xdotool search --onlyvisible --name '^kelvarin64k_final' 2>/dev/null | head -n1)
        [ -n "$dialog" ] && break
        sleep 0.2
    done
    [ -n "$dialog" ] || fail "no dialog appeared: $(cat "$work/show.log")"
    sleep 0.3
    local clicked
    clicked=$(now)
    # "ok": 10,110 and 50x14 dialog units, 3 pixels per unit.
    xdotool mousemove --window "$dialog" 105 351 click 1
    start=$(wait_for_clock "$clicked") || fail "the show did not start: $(cat "$work/show.log")"
    local clock_started
    clock_started=$(now)
    sleep 1
    percent=$(measure "$pid") || fail "the show ended early: $(cat "$work/show.log")"
    # The later stretch starts at later_at seconds of the show's clock.
    local wait_more
    wait_more=$(echo "$(now) $clock_started $later_at" | awk '{w = $3 - ($1 - $2); print (w > 0) ? w : 0}')
    sleep "$wait_more"
    later=$(measure "$pid") || fail "the show ended before its later stretch: $(cat "$work/show.log")"
    xdotool mousemove 100 100 key Escape
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    stop_process "$pid"
    wait "$pid" 2>/dev/null
    pid=
    dropped=$(sed -n 's/^kelvarin: \([0-9]*\) frames dropped.*/\1/p' "$work/show.log")
    dropped=${dropped:-0}
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

: >"$work/results"
for round in $(seq "$rounds"); do
    floor_round
    show_round
    ratio=$(echo "$floor $percent" | awk '{printf "%.2f", ($1 > 0) ? $2 / $1 : 0}')
    later_ratio=$(echo "$floor $later" | awk '{printf "%.2f", ($1 > 0) ? $2 / $1 : 0}')
    echo "$floor $percent $ratio $later $later_ratio $start $dropped" >>"$work/results"
    printf 'round %d: floor %s %%, kelvarin %s %% (ratio %s), at %s s %s %% (ratio %s), start %s s, dropped frames %s\n' \
        "$round" "$floor" "$percent" "$ratio" "$later_at" "$later" "$later_ratio" "$start" "$dropped"
done
if [ "$rounds" -gt 1 ]; then
    column() { cut -d' ' -f"$1" "$work/results" | median; }
    printf 'median of %d: floor %s %%, kelvarin %s %% (ratio %s), at %s s %s %% (ratio %s), start %s s, dropped frames %s\n' \
        "$rounds" "$(column 1)" "$(column 2)" "$(column 3)" "$later_at" "$(column 4)" "$(column 5)" "$(column 6)" \
        "$(column 7)"
fi
