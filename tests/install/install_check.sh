#!/bin/sh
# install_check.sh CMAKE BUILD_DIR VERSION with-show|without-show
#
# Installs the build into a scratch DESTDIR with the default prefix and
# checks what a user and a distribution rely on:
#  - every file is where the README says, and nothing else is installed
#    (bin/kelvarin only with-show: it is built only where SDL2 is found);
#  - the icons are PNG pictures of their nominal size, and the desktop
#    entry, the icon name and the AppStream id are the same id;
#  - the desktop entry and the AppStream data pass desktop-file-validate
#    and appstreamcli; both manual pages format without a groff or man
#    warning, and man pages and AppStream data carry VERSION;
#  - the installed kelvarin-render plays two seconds of the show from a
#    directory of its own, writes its cache only where --dir says, and
#    carries no path into the build tree outside its debugging data.
# Exit status 0 when all hold, 1 on the first that does not, 77 (skipped)
# when a validator is missing.
set -u
cmake=$1 build=$2 version=$3 show=$4
id=org.kelvarin.Kelvarin
prefix=/usr/local

for tool in desktop-file-validate appstreamcli groff man; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (desktop-file-utils, appstream, groff-base, man-db)"
    exit 77
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvarin-install.XXXXXX") || exit 1
# The install below writes BUILD_DIR/install_manifest.txt, which the
# uninstall target reads: the user's own (from a real install) is put back.
# The same for install_dirs.txt, the record of the directories it made.
manifest=$build/install_manifest.txt made_dirs=$build/install_dirs.txt
[ -f "$manifest" ] && cp -p "$manifest" "$scratch/users-manifest"
[ -f "$made_dirs" ] && cp -p "$made_dirs" "$scratch/users-made-dirs"
restore_manifest() {
  if [ -f "$scratch/users-manifest" ]; then cp -p "$scratch/users-manifest" "$manifest"; else rm -f "$manifest"; fi
  if [ -f "$scratch/users-made-dirs" ]; then cp -p "$scratch/users-made-dirs" "$made_dirs"; else rm -f "$made_dirs"; fi
}
trap 'restore_manifest; rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

dest=$scratch/dest
# A directory that is there before the install, empty, as /usr/local/bin is
# on a fresh system: the uninstall must leave it.
mkdir -p "$dest$prefix/bin"
DESTDIR=$dest "$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
root=$dest$prefix

# Exactly these files, nothing from the build tree's tools.
programs=kelvarin-render
[ "$show" = with-show ] && programs="kelvarin $programs"
for program in $programs; do echo "bin/$program"; done >"$scratch/expected"
cat >>"$scratch/expected" <<LIST
share/doc/kelvarin/README.md
share/man/man6/kelvarin-render.6
share/man/man6/kelvarin.6
LIST
# The desktop entry, its icons and its AppStream data only with the show.
if [ "$show" = with-show ]; then
  cat >>"$scratch/expected" <<LIST
share/applications/$id.desktop
share/icons/hicolor/128x128/apps/$id.png
share/icons/hicolor/256x256/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/metainfo/$id.metainfo.xml
LIST
fi
(cd "$root" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$scratch/installed"
LC_ALL=C sort "$scratch/expected" >"$scratch/expected.sorted"
if ! cmp -s "$scratch/expected.sorted" "$scratch/installed"; then
  diff "$scratch/expected.sorted" "$scratch/installed" >&2
  fail "installed files differ from the expected list (< missing, > unexpected)"
fi
for program in $programs; do
  [ -x "$root/bin/$program" ] || fail "bin/$program is not executable"
done

# PNG: the signature, then the IHDR chunk's width and height (big-endian)
# at bytes 16..23.
[ "$show" = with-show ] && for size in 48 128 256; do
  icon=$root/share/icons/hicolor/${size}x$size/apps/$id.png
  header=$(od -An -tx1 -N24 "$icon" | tr -d ' \n')
  hex=$(printf '%08x' "$size")
  case $header in
    89504e470d0a1a0a0000000d49484452$hex$hex) ;;
    *) fail "$icon is not a ${size}x$size PNG picture (header $header)" ;;
  esac
done

check_desktop_files() {
desktop=$root/share/applications/$id.desktop
desktop-file-validate "$desktop" >"$scratch/desktop.log" 2>&1 || true
if [ -s "$scratch/desktop.log" ]; then
  cat "$scratch/desktop.log" >&2
  fail "desktop-file-validate complains about $id.desktop"
fi
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry does not name the icon $id"
grep -qx "Exec=kelvarin" "$desktop" || fail "the desktop entry does not start kelvarin with its dialog"

metainfo=$root/share/metainfo/$id.metainfo.xml
# Pedantic: any remark fails but one, the capital letter in the id, which
# stays because a changed id breaks upgrades in software centres.
appstreamcli validate --pedantic --no-net "$metainfo" >"$scratch/appstream.log" 2>&1
if grep '^[EWIP]:' "$scratch/appstream.log" | grep -qv 'cid-contains-uppercase-letter' ||
  ! grep -q 'Validation was successful' "$scratch/appstream.log"; then
  cat "$scratch/appstream.log" >&2
  fail "appstreamcli --pedantic remarks on $id.metainfo.xml"
fi
for field in '<project_license>' '<developer_name>' '<content_rating type="oars-1.1"'; do
  grep -q "$field" "$metainfo" || fail "the AppStream data has no $field"
done
grep -q "<id>$id</id>" "$metainfo" || fail "the AppStream id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the AppStream data does not launch $id.desktop"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" ||
  fail "the AppStream data has no release $version"
}
[ "$show" = with-show ] && check_desktop_files

for page in kelvarin kelvarin-render; do
  file=$root/share/man/man6/$page.6
  grep -q "^\.TH .* \"kelvarin $version\"" "$file" || fail "$page.6 does not carry version $version"
  groff -man -ww -z "$file" >"$scratch/groff.log" 2>&1
  if [ -s "$scratch/groff.log" ]; then
    cat "$scratch/groff.log" >&2
    fail "groff warns about $page.6"
  fi
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" >"$scratch/man.out" 2>"$scratch/man.log"
  if [ -s "$scratch/man.log" ] || ! grep -q "^NAME" "$scratch/man.out"; then
    cat "$scratch/man.log" >&2
    fail "man -l does not show $page.6 cleanly"
  fi
done

# Run from an empty directory with HOME and XDG_CACHE_HOME in the scratch
# tree: the cache goes where --dir says and nothing else is written.
mkdir -p "$scratch/run" "$scratch/home" "$scratch/cache"
(cd "$scratch/run" &&
  HOME=$scratch/home XDG_CACHE_HOME=$scratch/home/.cache \
    "$root/bin/kelvarin-render" --rate 0 --until-ms 2000 --quiet --dir "$scratch/cache") >"$scratch/run.log" 2>&1 ||
  { cat "$scratch/run.log" >&2; fail "the installed kelvarin-render did not play two seconds of the show"; }
[ -s "$scratch/cache/00.tga" ] || fail "the installed kelvarin-render wrote no cache file into --dir"
[ -z "$(ls -A "$scratch/run")" ] || fail "the installed kelvarin-render wrote into its working directory: $(ls -A "$scratch/run")"
[ -z "$(ls -A "$scratch/home")" ] || fail "the installed kelvarin-render wrote into HOME although --dir was given"

# Once --version exists it must print the packaged version.
if "$root/bin/kelvarin-render" --version >"$scratch/version.out" 2>/dev/null; then
  grep -qx "kelvarin-render $version" "$scratch/version.out" ||
    fail "kelvarin-render --version prints '$(cat "$scratch/version.out")', the package is $version"
fi

# A build-tree path may appear in debugging data (source file names), never
# in what the program uses: the strings of the loaded sections.
if command -v objcopy >/dev/null 2>&1; then
  build_abs=$(cd "$build" && pwd -P)
  for program in $programs; do
    objcopy --strip-debug "$root/bin/$program" "$scratch/$program.stripped" || fail "objcopy cannot read bin/$program"
    if grep -qF "$build_abs" "$scratch/$program.stripped"; then
      fail "bin/$program refers to the build tree $build_abs"
    fi
  done
fi
# The uninstall target removes every installed file, as the install's
# manifest lists them.
DESTDIR=$dest "$cmake" --build "$build" --target uninstall >"$scratch/uninstall.log" 2>&1 ||
  { cat "$scratch/uninstall.log" >&2; fail "the uninstall target failed"; }
left=$(cd "$dest" && find . ! -type d)
[ -z "$left" ] || fail "the uninstall target left files behind: $left"
# Of the directories only those that were there before.
left=$(cd "$dest" && find . -mindepth 1 -type d | sort | tr '\n' ' ')
[ "$left" = "./usr ./usr/local ./usr/local/bin " ] ||
  fail "the uninstall target left directories behind (or removed one it did not make): $left"
[ ! -e "$made_dirs" ] || fail "the uninstall target left install_dirs.txt"
echo "install tree in $prefix: all checks passed, and uninstalled"
