#!/bin/sh
# The layer check itself, on small trees: each case is one tree of empty
# headers plus one file with the case's includes; the check must refuse it
# with a line naming the file and the include, or (message "-") pass it.
#
# usage: tests/layers/check_layers_test.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Headers every case's tree holds.
headers='
src/base/settings.h
src/display/present.h
src/shell/shell.h
src/music/loader.h
src/app/common/args.h
src/app/render/options.h
src/platform/backend.h
src/platform/win.h
src/platform/sdl/internal.h
tools/common/input_file.h
tests/support/xm_writer.h
tests/music/music_support.h
tests/synth/synth_fixture.h
bench/render_helpers.h
'

# case | the file | its includes, split by "+" | the line the check must print, or "-" to pass
cases='
upward include            | src/display/a.cpp          | "shell/shell.h"                          | src/display/a.cpp: includes shell/shell.h, of a layer above
product includes a tool   | src/music/b.cpp            | "common/input_file.h"                    | src/music/b.cpp: includes common/input_file.h, of tools/
product includes support  | src/music/b.cpp            | "xm_writer.h"                            | src/music/b.cpp: includes xm_writer.h, of the test-support library
programs side by side     | src/app/show/main.cpp      | "app/render/options.h"                   | src/app/show/main.cpp: includes app/render/options.h, of a folder beside its own
backends side by side     | src/platform/win32/a.cpp   | "platform/sdl/internal.h"                | src/platform/win32/a.cpp: includes platform/sdl/internal.h, of a folder beside its own
backend includes the show | src/platform/sdl/a.cpp     | "display/present.h"                      | src/platform/sdl/a.cpp: includes display/present.h: a backend includes only
a path through ..         | src/music/a.cpp            | "../base/settings.h"                     | src/music/a.cpp: includes ../base/settings.h by a relative path
a project header in <>    | src/music/a.cpp            | <base/settings.h>                        | src/music/a.cpp: includes <base/settings.h>, a project header
a header beside, in <>    | src/music/a.cpp            | <loader.h>                               | src/music/a.cpp: includes <loader.h>, a project header
SDL outside its backend   | src/app/show/main.cpp      | <SDL.h>                                  | src/app/show/main.cpp: includes <SDL.h>, a system header only
Windows outside its files | src/shell/a.cpp            | <windows.h>                              | src/shell/a.cpp: includes <windows.h>, a system header only
Windows in a POSIX half   | src/cache/a_posix.cpp      | <Windows.h>                              | src/cache/a_posix.cpp: includes <Windows.h>, a system header only
Windows beside win.h      | src/cache/a_win32.cpp      | "platform/win.h" + <windows.h>           | src/cache/a_win32.cpp: includes <windows.h> and platform/win.h
a tool into tests         | tools/x/make_seeds.cpp     | "../../tests/music/music_support.h"      | tools/x/make_seeds.cpp: includes ../../tests/music/music_support.h by a relative path
a tool into bench         | tools/x/gallery.cpp        | "bench/render_helpers.h"                 | tools/x/gallery.cpp: includes bench/render_helpers.h, a file of tests/ or bench/
a benchmark into tests    | bench/synth.cpp            | "../tests/synth/synth_fixture.h"         | bench/synth.cpp: includes ../tests/synth/synth_fixture.h by a relative path
a folder without a place  | src/extra/a.cpp            | "base/settings.h"                        | src/extra/a.cpp: folder extra has no place in the layer order
a backend on the core     | src/platform/sdl/a.cpp     | "platform/backend.h" + "base/settings.h" + "platform/sdl/internal.h" + <SDL.h> | -
a program on its layers   | src/app/show/main.cpp      | "app/common/args.h" + "shell/shell.h" + "platform/sdl/internal.h" | -
Windows in its files      | src/app/show/main_win32.cpp | <windows.h> + <shellapi.h> + "app/common/args.h" | -
a tool on the support     | tools/x/make_seeds.cpp     | "xm_writer.h" + "common/input_file.h" + "music/loader.h" | -
'

tree="$scratch/tree"
for header in $headers; do
  mkdir -p "$tree/$(dirname "$header")"
  : > "$tree/$header"
done
echo 0 > "$scratch/failures"
echo "$cases" | while IFS='|' read -r name file includes expected; do
  name=$(echo "$name" | sed 's/ *$//')
  [ -n "$name" ] || continue
  file=$(echo "$file" | tr -d ' ')
  expected=$(echo "$expected" | sed 's/^ *//; s/ *$//')
  mkdir -p "$tree/$(dirname "$file")"
  echo "$includes" | tr '+' '\n' | sed 's/^ *//; s/ *$//; /^$/d; s/^/#include /' > "$tree/$file"
  status=0
  failures=$(cat "$scratch/failures")
  out=$(sh "$here/check_layers.sh" "$tree" 2>&1) || status=$?
  if [ "$expected" = - ]; then
    if [ "$status" != 0 ]; then
      echo "FAIL $name: the check refused a sound tree:"; echo "$out"
      failures=$((failures + 1))
    else
      echo "ok   $name: passes"
    fi
  elif [ "$status" = 0 ] || ! echo "$out" | grep -qF "$expected"; then
    echo "FAIL $name: expected status 1 and \"$expected\"; status $status, said:"; echo "$out"
    failures=$((failures + 1))
  elif [ "$(echo "$out" | wc -l)" -ne 1 ]; then
    echo "FAIL $name: refused more than the one include:"; echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $name: $out"
  fi
  rm "$tree/$file"
  echo "$failures" > "$scratch/failures"
done
[ "$(cat "$scratch/failures")" = 0 ]
