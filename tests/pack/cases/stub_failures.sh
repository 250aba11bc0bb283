#!/bin/sh
# A packed program that cannot run says so in one line, with status 127:
# cut short anywhere after the stub's code, damaged, or refused by the
# system what the stub asks of it (refused here by a seccomp filter, see
# refuse.cpp). A cut inside its headers is the system's refusal. Nothing
# of the program runs in any of these cases, and no NUL byte is written.
# Usage: stub_failures.sh PACKED_PROGRAM REFUSE [PROGRAM_NAME]
#   PACKED_PROGRAM: NAME.cm or NAME.lzma, with NAME.sizes beside it;
#   PROGRAM_NAME: the name its messages start with (pack_echo).
set -u
packed=$(readlink -f "$1")
refuse=$(readlink -f "$2")
coder=${packed##*.}
sizes=${packed%.*}.sizes
. "${0%/*}/packed_sizes.sh"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
name=${3:-pack_echo}
fail=0

# expect CASE FILE LINE CALL ERRNO: FILE run (through refuse, CALL refused
# with ERRNO) writes LINE alone on its standard error, nothing on its
# standard output, and ends with status 127 (126 for the system's refusal).
expect() {
    status_wanted=127
    case $3 in refuse:*) status_wanted=126 ;; esac
    "$refuse" "$4" "$5" "$2" one two >"$work/out" 2>"$work/err"
    status=$?
    if [ $status -ne $status_wanted ] || [ -s "$work/out" ] || [ "$(cat "$work/err")" != "$3" ] ||
       [ "$(wc -l <"$work/err")" -ne 1 ] || [ "$(tr -d '\000' <"$work/err" | wc -c)" -ne "$(wc -c <"$work/err")" ]; then
        echo "FAIL: $1: status $status (wanted $status_wanted), standard error:"
        od -c "$work/err" | head -5
        fail=1
    fi
}

# cut LENGTH: the packed file's first LENGTH bytes.
cut() {
    head -c "$1" "$packed" >"$work/cut"
    chmod +x "$work/cut"
}

short="$name: the file is cut short: it cannot be unpacked"
damaged="$name: the file is damaged: it cannot be unpacked"
cut 100
expect "cut at 100 bytes" "$work/cut" "refuse: cannot execute $work/cut: Exec format error" none -
for length in $stub $((stub + 1000)) $((stub + 40000)) $((size - 1)); do
    [ "$length" -lt "$size" ] || { echo "FAIL: the payload is too short for a cut at $length"; fail=1; continue; }
    cut "$length"
    expect "cut at $length bytes (the stub is $stub)" "$work/cut" "$short" none -
done
cp "$packed" "$work/longer" && printf x >>"$work/longer"
expect "a byte too many" "$work/longer" "$damaged" none -

# Bytes changed across the payload, the last one too (where an arithmetic
# code may have room to spare): the payload's CRC-32 does not match.
for at in 0 1 2 $((payload / 7)) $((payload / 3)) $((payload / 2)) $((payload - 2)) $((payload - 1)); do
    cp "$packed" "$work/flipped"
    old=$(od -An -tu1 -j $((stub + at)) -N1 "$packed" | tr -d ' ')
    printf "\\$(printf %03o $(( (old ^ 0x20) & 255 )))" |
        dd of="$work/flipped" bs=1 seek=$((stub + at)) conv=notrunc status=none
    expect "a changed byte $at bytes into the payload" "$work/flipped" "$damaged" none -
done

# The system's refusals.
noexec="$name: this system forbids running memory files (the setting vm.memfd_noexec)"
for errno in EPERM ENOSYS EINVAL ENOMEM EACCES; do
    memfd="$name: cannot make a memory file"
    run="$name: cannot run the unpacked program"
    [ $errno = EACCES ] && memfd=$noexec run=$noexec
    expect "memfd_create $errno" "$packed" "$memfd" memfd_create $errno
    expect "ftruncate $errno" "$packed" "$name: cannot make a memory file" ftruncate $errno
    expect "mmap $errno" "$packed" "$name: not enough memory to unpack the program" mmap $errno
    expect "execveat $errno" "$packed" "$run" execveat $errno
done

# A kernel that does not know MFD_EXEC refuses the flag: the stub asks
# again without it, and the program runs as it does without the filter.
"$refuse" none - "$packed" one two >"$work/plain.out" 2>"$work/plain.err"
plain=$?
"$refuse" memfd_create_exec EINVAL "$packed" one two >"$work/out" 2>"$work/err"
status=$?
[ $status -eq $plain ] && [ $status -ne 127 ] && cmp -s "$work/out" "$work/plain.out" &&
    cmp -s "$work/err" "$work/plain.err" ||
    { echo "FAIL: without MFD_EXEC: status $status, not $plain"; cat "$work/out" "$work/err"; fail=1; }
exit $fail
