#!/bin/sh
# Each program is one self-contained file: it imports only libraries every
# Windows has in its system folder (no libstdc++, libgcc or winpthread DLL).
#
# usage: check_imports.sh OBJDUMP PROGRAM.exe...
set -eu
objdump=$1
shift
system='^(kernel32|user32|gdi32|winmm|dwmapi|shell32|ole32|advapi32|comctl32|msvcrt)\.dll$'
status=0
for program in "$@"; do
  imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
  [ -n "$imports" ] || { echo "$program: no imports found"; status=1; }
  for dll in $imports; do
    if ! echo "$dll" | grep -Eq "$system"; then
      echo "$program imports $dll, which is not a Windows system library"
      status=1
    fi
  done
done
exit $status
