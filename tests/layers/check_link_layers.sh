#!/bin/sh
# The layers at link level: every symbol that an object of the show library
# uses and another object defines is defined in the user's own folder or a
# layer below it (the order of check_layers.sh), so that the layers could be
# linked one after the other, top first. Objects are sorted into folders by
# their path under OBJECTS (src/FOLDER/NAME.o); the build's generated
# sources are the built-in content's. Given FOLDERS, only the uses into and
# out of those folders are checked.
#
# usage: tests/layers/check_link_layers.sh OBJECTS [NM [FOLDERS]]
#   OBJECTS: the library's object folder (build/CMakeFiles/kelvarin_show.dir)
#   FOLDERS: folders of src/, separated by spaces (default: every folder)
set -eu
objects=$1
nm=${2:-nm}
only=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
ranks=$(sh "$here/check_layers.sh" --ranks)

cd "$objects"
# object: symbol type [value size], one line per symbol of every object
find . -name '*.o' -o -name '*.obj' | sed 's|^\./||' | sort | xargs "$nm" -A -P | awk '{
  object = $1
  sub(/:$/, "", object)
  folder = object ~ /^src\// ? substr(object, 5) : "content"
  if (folder != "content") sub(/\/[^\/]*$/, "", folder)
  print object, folder, $2, $3
}' | awk -v ranks="$ranks" -v only="$only" '
BEGIN {
  n = split(ranks, lines, "\n")
  for (i = 1; i <= n; i++) if (split(lines[i], words, " ") == 2) rank[words[1]] = words[2]
  n = split(only, folders, " ")
  for (i = 1; i <= n; i++) checked[folders[i]] = 1
}
# object folder symbol type
$4 ~ /^[TDBR]$/ { definedIn[$3] = $2 }
$4 == "U" { uses++; user[uses] = $1; userFolder[uses] = $2; used[uses] = $3 }
END {
  for (i = 1; i <= uses; i++) {
    if (!(used[i] in definedIn)) continue
    from = userFolder[i]
    to = definedIn[used[i]]
    if (to == from) continue
    if (only != "" && !(from in checked) && !(to in checked)) continue
    if (!(from in rank) || !(to in rank)) {
      print user[i] ": uses " used[i] ", of " to ": a folder with no place in the layer order"
      failed = 1
    } else if (rank[to] > rank[from] || (rank[to] == rank[from])) {
      print user[i] ": uses " used[i] ", defined in " to " (" from (rank[to] > rank[from] ? " under " : " beside ") to ")"
      failed = 1
    }
  }
  if (failed) exit 1
  print "layers: every symbol the show library uses" (only == "" ? "" : " (of " only ")") " is defined in its own folder or a layer below"
}'
