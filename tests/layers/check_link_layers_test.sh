#!/bin/sh
# The link-level check itself, on a few small objects: a table that content
# defines and a layer below it uses must be refused by name; content using
# a routine of synth (below it), and texgen using content's table, pass.
#
# usage: tests/layers/check_link_layers_test.sh CXX [NM]
set -eu
cxx=$1
nm=${2:-nm}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# object | its source
objects='
src/content/table.cpp.o   | extern const int builtInTable[2]; int synthStep(int); const int builtInTable[2] = {synthStep(1), 2};
src/synth/step.cpp.o      | int synthStep(int v) { return v + 1; }
src/texgen/reader.cpp.o   | extern const int builtInTable[2]; int readTable(int i) { return builtInTable[i]; }
'
echo "$objects" | while IFS='|' read -r object source; do
  object=$(echo "$object" | tr -d ' ')
  [ -n "$object" ] || continue
  mkdir -p "$scratch/sound/$(dirname "$object")"
  echo "$source" > "$scratch/source.cpp"
  "$cxx" -c "$scratch/source.cpp" -o "$scratch/sound/$object"
done

status=0
out=$(sh "$here/check_link_layers.sh" "$scratch/sound" "$nm") || status=$?
echo "$out"
[ "$status" = 0 ] || { echo "FAIL: the sound objects were refused"; exit 1; }

# The same table read from below content (the music start-up's place
# before the tables moved).
cp -r "$scratch/sound" "$scratch/wrong"
mkdir -p "$scratch/wrong/src/synth"
echo 'extern const int builtInTable[2]; int firstOfTable() { return builtInTable[0]; }' > "$scratch/source.cpp"
"$cxx" -c "$scratch/source.cpp" -o "$scratch/wrong/src/synth/programs.cpp.o"
status=0
out=$(sh "$here/check_link_layers.sh" "$scratch/wrong" "$nm" content) || status=$?
echo "$out"
[ "$status" != 0 ] || { echo "FAIL: a use from below content passed"; exit 1; }
echo "$out" | grep -q 'src/synth/programs.cpp.o: uses builtInTable, defined in content (synth under content)' ||
  { echo "FAIL: the refusal does not name the use"; exit 1; }
