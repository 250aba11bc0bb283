#!/bin/sh
# vm.memfd_noexec, set in a private PID namespace (the setting is per
# namespace): at 1 the packed program still runs (the stub asks for an
# executable memory file, which 1 allows), at 2 it says in one line that
# the system forbids it and names the setting, with status 127. Skipped
# (status 77) where the test may not make the namespace or set the value.
# Usage: stub_noexec.sh PACKED_PROGRAM
set -u
packed=$(readlink -f "$1")
if ! unshare --pid --fork sh -c 'echo 2 >/proc/sys/vm/memfd_noexec' 2>/dev/null; then
    echo "skipped: cannot set vm.memfd_noexec in a private PID namespace (needs root and a kernel of 6.3 or later)"
    exit 77
fi
fail=0
# run VALUE: the packed program in a namespace with the setting at VALUE.
run() {
    unshare --pid --fork sh -c 'echo "$1" >/proc/sys/vm/memfd_noexec && exec "$2" one two' sh "$1" "$packed" \
        >out.txt 2>err.txt
}
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
run 1
status=$?
[ $status -eq 2 ] && grep -qx unpacked out.txt || { echo "FAIL: at 1: status $status"; cat out.txt err.txt; fail=1; }
run 2
status=$?
want="pack_echo: this system forbids running memory files (the setting vm.memfd_noexec)"
[ $status -eq 127 ] && [ "$(cat err.txt)" = "$want" ] && [ ! -s out.txt ] ||
    { echo "FAIL: at 2: status $status"; cat out.txt err.txt; fail=1; }
exit $fail
