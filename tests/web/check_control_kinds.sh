#!/bin/sh
# The dialog's control kinds are numbered twice: by the order of the
# ControlKind enumeration (WIN_H, src/platform/win.h) and by the table
# klv.controlKind of the page's side (LIBRARY_JS, src/platform/web/library.js).
# Prints both and fails unless every kind has the same number in both.
# Usage: check_control_kinds.sh WIN_H LIBRARY_JS
set -eu
win_h=$1
library_js=$2

enum=$(sed -n 's/^enum class ControlKind[^{]*{\(.*\)};.*/\1/p' "$win_h" |
       tr ',' '\n' | sed 's/[[:space:]]//g; /^$/d' | awk '{ print $0 "=" NR - 1 }')
table=$(sed -n 's/^[[:space:]]*controlKind:[[:space:]]*{\(.*\)},*[[:space:]]*$/\1/p' "$library_js" |
        tr ',' '\n' | sed 's/[[:space:]]//g; s/:/=/; /^$/d')
echo "win.h:      $(echo $enum)"
echo "library.js: $(echo $table)"
[ -n "$enum" ] || { echo "no ControlKind enumeration in $win_h"; exit 1; }
[ -n "$table" ] || { echo "no controlKind table in $library_js"; exit 1; }
if [ "$enum" != "$table" ]; then
  echo "the control kinds differ: change both files together"
  exit 1
fi
