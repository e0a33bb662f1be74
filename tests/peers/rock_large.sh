#!/usr/bin/env bash
# A sparse file of 4.5 GiB in an image and on a burnt virtual DVD+R DL: xorriso, bsdtar
# and isoinfo read it back whole, in several extents, beside a Rock Ridge tree; the
# planned size is the written one.
# Usage: rock_large.sh BIN_DIR [image|all]
#   image  the image only, its bytes read as a stream (about 5 GiB written, 10 read)
#   all    the image and the burnt disc, each extracted by xorriso too (about 14 GiB)
set -euo pipefail
bin=$1
mode=${2:-all}
# Room for the image and what a reader extracts; a machine without it says so.
need_gib=7
[ "$mode" = all ] && need_gib=16
need_kib=$((need_gib * 1024 * 1024))
avail_kib=$(df -Pk /tmp | awk 'NR == 2 { print $4 }')
if [ "$avail_kib" -lt "$need_kib" ]; then
  echo "skipped: $((avail_kib / 1048576)) GiB free in /tmp, $((need_kib / 1048576)) GiB needed"
  exit 77
fi
work=$(mktemp -d /tmp/melvaro-large-XXXXXX)
trap 'rm -rf "$work"' EXIT
export MELVARO_VREC=$work/vrec
cli=$bin/melvaro-cli
vrec=$bin/melvaro-vrec
fail() { echo "FAIL: $*" >&2; exit 1; }

src=$work/src/Large
mkdir -p "$src/sub"
truncate -s 4608M "$src/video.bin"  # sparse
# Marks at the start, across the first extent's end and at the end.
printf 'start' | dd of="$src/video.bin" conv=notrunc status=none
printf 'across' | dd of="$src/video.bin" bs=1 seek=$((0xFFFFF800 - 3)) conv=notrunc status=none
printf 'end' | dd of="$src/video.bin" bs=1 seek=$((4608 * 1048576 - 3)) conv=notrunc status=none
echo small > "$src/sub/small.txt" && chmod 0700 "$src/sub/small.txt"
ln -s sub/small.txt "$src/link"
size=$(stat -c %s "$src/video.bin")

check() {
  local image=$1 name=$2
  echo "== $name"
  local listing
  listing=$(xorriso -indev "stdio:$image" -find /Large -exec lsdl 2>/dev/null)
  # Each entry's own line: its mode, its size or its link target.
  grep -qE "^-.* $size .*'/Large/video.bin'\$" <<<"$listing" || { echo "$listing"; fail "$name: xorriso shows another size"; }
  grep -qF "'/Large/link' -> 'sub/small.txt'" <<<"$listing" || { echo "$listing"; fail "$name: xorriso link"; }
  grep -qE "^-rwx------ .*'/Large/sub/small.txt'\$" <<<"$listing" || { echo "$listing"; fail "$name: xorriso mode"; }
  if [ "$mode" = all ]; then
    xorriso -abort_on FAILURE -indev "stdio:$image" -osirrox on -extract /Large "$work/out" >/dev/null 2>&1 ||
      fail "$name: xorriso cannot extract"
    cmp "$src/video.bin" "$work/out/video.bin" || fail "$name: xorriso reads other bytes"
    [ "$(readlink "$work/out/link")" = sub/small.txt ] || fail "$name: xorriso link"
    [ "$(stat -c %a "$work/out/sub/small.txt")" = 700 ] || fail "$name: xorriso mode"
    chmod -R u+w "$work/out" && rm -rf "$work/out"
  fi
  bsdtar -x -O -f "$image" Large/video.bin | cmp - "$src/video.bin" || fail "$name: bsdtar reads other bytes"
  [ "$(isoinfo -R -l -i "$image" | grep -c ' video.bin *$')" = 2 ] || fail "$name: isoinfo -R: not two extents"
}

planned=$("$cli" build-iso -o "$work/large.iso" "$src" 2>/dev/null | sed -n 's/.*: \([0-9]*\) blocks$/\1/p')
[ "$((planned * 2048))" = "$(stat -c %s "$work/large.iso")" ] || fail "planned $planned blocks"
check "$work/large.iso" "image"
rm "$work/large.iso"
if [ "$mode" = image ]; then
  echo "the large file reads back whole from the image"
  exit 0
fi

"$vrec" load --drive 0 --medium dvd+r-dl >/dev/null
"$cli" burn "$src" >/dev/null 2>&1 || fail "burn"
"$vrec" dump --drive 0 -o "$work/disc.iso" >/dev/null
rm -rf "$work/vrec"
check "$work/disc.iso" "burnt DVD+R DL"
echo "the large file reads back whole"
