# What the scripts that drive kelvarin on a private X server share; sourced
# (bash) by tests/e2e/*.sh and tests/size/packed_window.sh after they set
#   e2e_name   the name their messages start with,
# and, where they have them, before calling fail:
#   out        the folder their logs and screenshots go to,
#   e2e_logs   a pattern in $out of the logs that fail shows (default kelvarin.log),
#   e2e_log_lines  how many lines of each log fail shows (default all).
# At exit, kelvarin_pid and the pids in e2e_pids are ended, then the
# script's own e2e_end_programs (if it defines one), then Xvfb, then its
# e2e_after_display (if defined); the working directory $work is removed.

e2e_name=${e2e_name:-e2e}
out=${out:-}
work=${work:-}
xvfb_pid=
kelvarin_pid=
e2e_pids=()

# The dialog is drawn at 3 pixels per dialog unit (src/platform/sdl/dialog.cpp);
# "ok" is at 10,110 and 50x14 units in the template: its centre in pixels.
unit=3
ok_x=$(((10 + 50 / 2) * unit))
ok_y=$(((110 + 14 / 2) * unit))
dialog_name='^kelvarin64k_final'
show_name='^kelvarin$'

say() { echo "$e2e_name: $*" >&2; }

# In continuous integration (KLV_REQUIRE_REAL_WINDOW set) the real window
# must be tried: what would be a skip elsewhere fails there.
skip() {
    if [ -n "${KLV_REQUIRE_REAL_WINDOW:-}" ]; then
        say "FAIL (KLV_REQUIRE_REAL_WINDOW is set, so this cannot be skipped): $*"
        exit 1
    fi
    say "SKIP: $*"
    exit 77
}

fail() {
    say "FAIL: $*"
    local log name
    if [ -n "$out" ]; then
        for log in "$out"/${e2e_logs:-kelvarin.log}; do
            [ -s "$log" ] || continue
            name=${log##*/}
            if [ -n "${e2e_log_lines:-}" ]; then head -n "$e2e_log_lines" "$log"; else cat "$log"; fi |
                sed "s|^|  ${name%.log}: |" >&2
        done
    fi
    exit 1
}

# need_tools HINT TOOL...: skips (see skip) when a tool is not on PATH.
need_tools() {
    local hint=$1 tool
    shift
    for tool in "$@"; do command -v "$tool" >/dev/null 2>&1 || skip "$tool is missing: $hint"; done
}

# stop_process PID [TENTHS]: TERM, then KILL if it is still there after
# TENTHS tenths of a second (20 by default).
stop_process() {
    local pid=$1 tries=${2:-20}
    [ -n "$pid" ] || return 0
    kill -0 "$pid" 2>/dev/null || return 0
    kill "$pid" 2>/dev/null
    for _ in $(seq "$tries"); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
}

e2e_cleanup() {
    local pid
    for pid in $kelvarin_pid "${e2e_pids[@]}"; do stop_process "$pid" "${e2e_stop_tenths:-20}"; done
    if declare -F e2e_end_programs >/dev/null; then e2e_end_programs; fi
    stop_process "$xvfb_pid"
    if declare -F e2e_after_display >/dev/null; then e2e_after_display; fi
    [ -n "$work" ] && rm -rf "$work"
}
trap e2e_cleanup EXIT

# start_xvfb [SCREEN [OPTION...]]: a private X server (SCREEN 1024x768x24 by
# default, with Xvfb's further OPTIONs), exported as DISPLAY; its output in $out/xvfb.log. It picks a free display
# itself and tells us its number, unless KLV_E2E_DISPLAY names one (":35",
# for a machine where several runs share the display numbers). -noreset: by
# default it resets whenever its last client leaves, and a program started
# during the reset finds no display.
start_xvfb() {
    local screen=${1:-1024x768x24}
    [ $# -gt 0 ] && shift
    if [ -n "${KLV_E2E_DISPLAY:-}" ]; then
        echo "${KLV_E2E_DISPLAY#:}" >"$out/display"
        Xvfb "$KLV_E2E_DISPLAY" -screen 0 "$screen" -nolisten tcp -noreset "$@" >"$out/xvfb.log" 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 100); do xdpyinfo -display "$KLV_E2E_DISPLAY" >/dev/null 2>&1 && break; sleep 0.1; done
    else
        Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset "$@" 3>"$out/display" >"$out/xvfb.log" 2>&1 &
        xvfb_pid=$!
    fi
    for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
    [ -s "$out/display" ] || fail "Xvfb did not start: $(cat "$out/xvfb.log")"
    export DISPLAY=:$(head -n1 "$out/display")
}

# find_window NAME [PID]: the id of a visible window of that name (of that
# process), looked up each time: a renderer may re-create a window.
find_window() {
    if [ -n "${2:-}" ]; then
        xdotool search --onlyvisible --pid "$2" --name "$1" 2>/dev/null | head -n1
    else
        xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1
    fi
}

# wait_for_window NAME SECONDS [PID]: the window's id once it is there;
# fails early when the process (PID, or kelvarin_pid) has ended.
wait_for_window() {
    local name=$1 seconds=$2 pid=${3:-} id
    for _ in $(seq $((seconds * 5))); do
        id=$(find_window "$name" "$pid")
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "${pid:-$kelvarin_pid}" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# wait_for_exit SECONDS [PID]: the exit status of the process (PID, or
# kelvarin_pid, which is then cleared) once it ends, or 255 after SECONDS.
wait_for_exit() {
    local seconds=$1 pid=${2:-$kelvarin_pid} status
    for _ in $(seq $((seconds * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            status=$?
            [ "$pid" = "$kelvarin_pid" ] && kelvarin_pid=
            return $status
        fi
        sleep 0.1
    done
    return 255
}

# click_ok DIALOG: a click on the dialog's "ok".
click_ok() { xdotool mousemove --window "$1" "$ok_x" "$ok_y" click 1; }

# The brightest value (0 to 255) of a picture.
brightest() { convert "$1" -format '%[fx:int(255*maxima)]' info: 2>/dev/null || echo 0; }
