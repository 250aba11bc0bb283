#!/bin/sh
# The folders of src/ form layers: a file includes headers of its own folder
# and of folders below it, never of a folder above. tools/ may use src/,
# src/ never tools/. The order is written once, here, bottom first; folders
# on one line are one layer. A folder not listed fails the check, so a new
# folder has to be given its place.
#
# usage: tests/layers/check_layers.sh [ROOT]   (ROOT: the repository, default .)
set -eu
root=${1:-.}
cd "$root"

layers='
platform
base
cache
synth
music
timeline
display
texgen
content
render
scenes
shell
platform/headless platform/sdl platform/web platform/win32
app app/common app/pictures app/render app/render/node app/show app/web
tools
'

# rank FOLDER: the layer number of a folder of src/ (or "tools"), or nothing.
rank_table=$(echo "$layers" | awk 'NF { n++; for (i = 1; i <= NF; i++) print $i, n }')
rank() { echo "$rank_table" | awk -v f="$1" '$1 == f { print $2 }'; }

status=0
files=$( (find src -name '*.h' -o -name '*.cpp'; find tools -name '*.h' -o -name '*.cpp') | sort)
for file in $files; do
  case "$file" in
    tools/*) from=tools ;;
    *) from=$(dirname "${file#src/}") ;;
  esac
  from_rank=$(rank "$from")
  if [ -z "$from_rank" ]; then
    echo "$file: folder $from has no place in the layer order (tests/layers/check_layers.sh)"
    status=1
    continue
  fi
  for header in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
    # Only the project's own headers by their src/-relative path count:
    # a header beside the file, a generated one or a tool's own are skipped.
    if [ "$from" != tools ] && [ -f "tools/$header" ] && [ ! -f "src/$header" ]; then
      echo "$file: includes $header, of tools/ (tools use src/, never the other way)"
      status=1
      continue
    fi
    [ -f "src/$header" ] || continue
    to=$(dirname "$header")
    to_rank=$(rank "$to")
    if [ -z "$to_rank" ] || [ "$to_rank" -gt "$from_rank" ]; then
      echo "$file: includes $header, of a layer above its own ($from over $to)"
      status=1
    fi
  done
done
[ "$status" = 0 ] && echo "layers: every include goes to the same layer or below"
exit $status
