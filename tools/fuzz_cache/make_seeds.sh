#!/bin/sh
# Writes the cache fuzz targets' seeds from a real first run of the show:
#   make_seeds.sh KELVARIN_RENDER DIR
# DIR/texture: two real texture files and damaged forms (one byte short,
# another header, a flipped texel); DIR/music: the real out.xm (4,040,519
# bytes) and damaged forms; DIR/manifest: the real list and small variants.
set -eu
tool=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir/run" "$dir/texture" "$dir/music" "$dir/manifest"
"$tool" --quiet --rate 44100 --until-ms 1 --dir "$dir/run"
run=$dir/run

cp "$run/00.tga" "$dir/texture/00.tga"
cp "$run/27.tga" "$dir/texture/27.tga"
head -c 262161 "$run/05.tga" >"$dir/texture/short.tga"
cp "$run/05.tga" "$dir/texture/header.tga"
printf '\012' | dd of="$dir/texture/header.tga" bs=1 seek=2 conv=notrunc status=none
cp "$run/05.tga" "$dir/texture/texel.tga"
printf '\377' | dd of="$dir/texture/texel.tga" bs=1 seek=4000 conv=notrunc status=none
head -c 18 "$run/05.tga" >"$dir/texture/header_only.tga"

cp "$run/out.xm" "$dir/music/out.xm"
head -c 4040518 "$run/out.xm" >"$dir/music/short.xm"
cp "$run/out.xm" "$dir/music/pattern_count.xm"
printf '\007' | dd of="$dir/music/pattern_count.xm" bs=1 seek=70 conv=notrunc status=none
cp "$run/out.xm" "$dir/music/sample_data.xm"
printf '\177' | dd of="$dir/music/sample_data.xm" bs=1 seek=200000 conv=notrunc status=none
head -c 400 "$run/out.xm" >"$dir/music/head.xm"

cp "$run/kelvarin.sums" "$dir/manifest/real.sums"
head -n 3 "$run/kelvarin.sums" >"$dir/manifest/three.sums"
printf 'out.xm 4040519 0123abcd\nout.xm 1 00000000\n' >"$dir/manifest/twice.sums"
printf '# only a comment\n' >"$dir/manifest/comment.sums"
printf 'a 0 ffffffff\nlongest-name.ab 4294967295 00000001\n' >"$dir/manifest/edges.sums"
rm -rf "$run"
