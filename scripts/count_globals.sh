#!/bin/bash
# The mutable objects with static storage in the libraries built from src/
# (kelvarin_show, kelvarin_headless, kelvarin_pictures and, where it is
# built, kelvarin_sdl): a measurement, not a test.
#
# What is counted: every object symbol (objdump's flag O) in a .data, .bss,
# .tdata or .tbss section of the libraries' object files (the members of the
# static libraries, read from the build tree where the folder is still in
# their path). External and file-local objects alike, function-local statics
# too. Not counted: .data.rel.ro (constant tables of pointers, read-only
# once loaded), guard variables of local statics (_ZGV...), and names the
# compiler makes (those starting with "." or "__"). An external object
# defined in several objects (an inline variable) counts once; a file-local
# one counts once per object that holds it.
#
# Usage: scripts/count_globals.sh [BUILD_DIR] [--list]
# Prints the count per src/ folder and the total; --list also prints each
# object as "folder object-file symbol".
set -u
build=${1:-build}
list=${2:-}
[ -d "$build/CMakeFiles" ] || { echo "usage: $0 BUILD_DIR [--list]" >&2; exit 2; }

objects=$(find "$build/CMakeFiles" -path '*/kelvarin_show.dir/*' -name '*.o' -o \
    -path '*/kelvarin_headless.dir/*' -name '*.o' -o -path '*/kelvarin_pictures.dir/*' -name '*.o' -o \
    -path '*/kelvarin_sdl.dir/*' -name '*.o' | sort)
[ -n "$objects" ] || { echo "count_globals: no library objects under $build (is it built?)" >&2; exit 1; }

for object in $objects; do
    # src/platform/sdl/audio.cpp.o -> platform/sdl; src/music/mixer.cpp.o -> music
    folder=${object#*/src/}
    case $folder in
        platform/*/* | app/*/*) folder=$(echo "$folder" | cut -d/ -f1-2) ;;
        *) folder=${folder%%/*} ;;
    esac
    # objdump -t: VALUE FLAGS SECTION SIZE NAME; the flags are seven columns.
    objdump -t "$object" | awk -v folder="$folder" -v object="${object#*/src/}" '
        substr($0, 18, 7) ~ /O/ {
            n = split($0, f, /[ \t]+/)
            name = f[n]; section = f[n - 2]; scope = substr($0, 18, 1)
            if (section !~ /^\.(data|bss|tdata|tbss)/ || section ~ /^\.data\.rel\.ro/) next
            if (name ~ /^_ZGV/ || name ~ /^\./ || name ~ /^__/) next
            key = (scope == "l") ? object " " name : name
            print folder "\t" object "\t" name "\t" key
        }'
done | sort -t$'\t' -k4,4 -u | sort >"${TMPDIR:-/tmp}/count_globals.$$"

if [ "$list" = "--list" ]; then cut -f1-3 "${TMPDIR:-/tmp}/count_globals.$$"; echo; fi
cut -f1 "${TMPDIR:-/tmp}/count_globals.$$" | sort | uniq -c | awk '{printf "%-18s %4d\n", $2, $1}'
printf '%-18s %4d\n' total "$(wc -l <"${TMPDIR:-/tmp}/count_globals.$$")"
rm -f "${TMPDIR:-/tmp}/count_globals.$$"
