#!/bin/sh
# The folders of src/ form layers: a file includes headers of its own folder
# and of folders below it, never of a folder above nor of another folder of
# its own layer. The order is written once, here, bottom first; folders on
# one line are one layer. A folder not listed fails the check, so a new
# folder has to be given its place. The built-in content sits low: the
# tables it defines are declared in its own headers, and the layers above
# it (texgen, music, scenes) read them; only the instrument programs' form
# (synth/) is below it.
#
# Beside the order:
# - a backend (src/platform/NAME/) includes only its own headers, the
#   platform core (src/platform/*.h) and base/, never the show's code;
# - tools/ may use src/, src/ never tools/; tools/ and bench/ reach the
#   tests' shared helpers through the test-support library (tests/support/,
#   included by name), never a file of tests/ or bench/ by its path;
# - no include goes through "../": a header is named from src/ (or by its
#   name beside the file, in its tool or in the support library);
# - the project's own headers are included with "...", never <...>;
# - a system's headers are included only in that system's files (the table
#   system_headers below), and never beside platform/win.h, whose names
#   are the Windows ones.
#
# usage: tests/layers/check_layers.sh [ROOT]   (ROOT: the repository, default .)
#        tests/layers/check_layers.sh --ranks  (each folder and its layer's number)
set -eu
root=${1:-.}

layers='
platform
base
cache
synth
content
music
timeline
display
texgen
render
scenes
shell
platform/headless platform/sdl platform/web platform/win32
app/common
app/pictures
app/render app/render/node app/show app/web
tools
'

# Each folder and its layer's number, bottom 1.
ranks=$(echo "$layers" | awk 'NF { n++; for (i = 1; i <= NF; i++) print $i, n }')
if [ "$root" = --ranks ]; then
  echo "$ranks"
  exit 0
fi
cd "$root"

# The system headers that only some files of src/ may include: header
# patterns (lower case), a colon, then the files allowed. The first line's
# headers are the ones that clash with platform/win.h.
system_headers='
windows.h win*.h mmsystem.h mmreg.h dwmapi.h shellapi.h shlobj.h shlwapi.h objbase.h knownfolders.h commctrl.h : src/platform/win32/* src/platform/*_win32.cpp src/cache/*_win32.cpp src/app/*_win32.cpp
sdl.h sdl_*.h sdl2/* : src/platform/sdl/*
io.h : src/*_win32.cpp
emscripten.h emscripten/* : src/platform/web/* src/app/web/*
'

# Every file that an include may name, then every line of every file
# checked, each behind its file's name.
known=$(mktemp)
trap 'rm -f "$known"' EXIT
find src tools bench tests/support -type f 2>/dev/null > "$known"
find src tools bench \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort | awk '{
  while ((getline line < $0) > 0)
    if (match(line, /^[ \t]*#[ \t]*include[ \t]*[<"][^">]*[">]/)) {
      include = substr(line, RSTART, RLENGTH)
      sub(/^[ \t]*#[ \t]*include[ \t]*/, "", include)
      print $0, substr(include, 1, 1), substr(include, 2, length(include) - 2)
    }
  close($0)
  print $0, "end"
}' | awk -v ranks="$ranks" -v systemTable="$system_headers" -v known="$known" '
function glob(pattern) {  # a shell pattern (* and ? only) as an anchored regular expression
  gsub(/[.+^$(){}|\[\]]/, "\\\\&", pattern)
  gsub(/\*/, ".*", pattern)
  gsub(/\?/, ".", pattern)
  return "^" pattern "$"
}
function dirname(path) { return sub(/\/[^\/]*$/, "", path) ? path : "." }
function refuse(line) { print line; failed = 1 }
function project(file, header) {
  return (("src/" header) in exists) || (("tests/support/" header) in exists) ||
         ((dirname(file) "/" header) in exists) || (file ~ /^tools\// && ("tools/" header) in exists)
}
function places(header,    i, n, lower) {  # the allowed files of a system header, or ""
  lower = tolower(header)
  for (i = 1; i <= systems; i++)
    for (n = 1; n <= headerCount[i]; n++)
      if (lower ~ headerPattern[i, n]) { clashes = (i == 1); return allowed[i] }
  return ""
}
BEGIN {
  while ((getline path < known) > 0) exists[path] = 1
  n = split(ranks, lines, "\n")
  for (i = 1; i <= n; i++) if (split(lines[i], words, " ") == 2) rank[words[1]] = words[2]
  n = split(systemTable, lines, "\n")
  for (i = 1; i <= n; i++) {
    if (lines[i] !~ /:/) continue
    systems++
    split(lines[i], halves, ":")
    headerCount[systems] = split(halves[1], words, " ")
    for (j = 1; j <= headerCount[systems]; j++) headerPattern[systems, j] = glob(words[j])
    allowed[systems] = halves[2]
    sub(/^ +/, "", allowed[systems])
    m = split(allowed[systems], words, " ")
    placeCount[systems] = m
    for (j = 1; j <= m; j++) placePattern[systems, j] = glob(words[j])
  }
}
function allowedHere(file, header,    i, n, lower) {
  lower = tolower(header)
  for (i = 1; i <= systems; i++)
    for (n = 1; n <= headerCount[i]; n++)
      if (lower ~ headerPattern[i, n]) {
        for (n = 1; n <= placeCount[i]; n++) if (file ~ placePattern[i, n]) return 1
        return 0
      }
  return 1
}
{
  file = $1
  if (file != current) {
    current = file
    from = file ~ /^tools\// ? "tools" : file ~ /^bench\// ? "bench" : dirname(substr(file, 5))
    placeless = from != "bench" && !(from in rank)
    if (placeless) refuse(file ": folder " from " has no place in the layer order (tests/layers/check_layers.sh)")
    windowsHeader = ""
    winH = 0
  }
  if ($2 == "end") {
    if (windowsHeader != "" && winH)
      refuse(file ": includes <" windowsHeader "> and platform/win.h, whose names clash")
    next
  }
  if (placeless) next
  kind = $2
  header = $3
  if (header ~ /(^|\/)\.\.?\// || header ~ /^\//) {
    refuse(file ": includes " header " by a relative path (name it from src/, or use the test-support library)")
    next
  }
  if (header ~ /^(tests|bench)\//) {
    refuse(file ": includes " header ", a file of tests/ or bench/ (use the test-support library)")
    next
  }
  if (kind == "<") {
    if (project(file, header)) {
      refuse(file ": includes <" header ">, a project header (write \"" header "\")")
      next
    }
    if (from == "tools" || from == "bench") next
    where = places(header)
    if (where == "") next
    if (clashes) windowsHeader = header
    if (!allowedHere(file, header)) refuse(file ": includes <" header ">, a system header only " where " may include")
    next
  }
  if (header == "platform/win.h") winH = 1
  if (from == "bench") next
  if (!(("src/" header) in exists)) {
    # A header beside the file, a generated one or a tool'"'"'s own.
    if (from == "tools") next
    if (("tools/" header) in exists)
      refuse(file ": includes " header ", of tools/ (tools use src/, never the other way)")
    else if (("tests/support/" header) in exists && !((dirname(file) "/" header) in exists))
      refuse(file ": includes " header ", of the test-support library (for tests, benchmarks and tools)")
    next
  }
  to = dirname(header)
  if (!(to in rank) || rank[to] > rank[from])
    refuse(file ": includes " header ", of a layer above its own (" from " over " to ")")
  else if (rank[to] == rank[from] && to != from)
    refuse(file ": includes " header ", of a folder beside its own (" from " beside " to ")")
  else if (from ~ /^platform\// && to != from && to != "platform" && to != "base")
    refuse(file ": includes " header ": a backend includes only its own headers, the platform core and base/ (" from " over " to ")")
}
END {
  if (failed) exit 1
  print "layers: every include goes to its own folder, the platform core, base/ or a layer below"
}'
