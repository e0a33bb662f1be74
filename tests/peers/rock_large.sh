#!/usr/bin/env bash
# A sparse file of 4.5 GiB in an image and on a burnt virtual DVD+R DL: xorriso, bsdtar
# and isoinfo read it back whole, in several extents, beside a Rock Ridge tree; the
# planned size is the written one. Heavy: it writes and reads about 14 GiB.
# Usage: rock_large.sh BIN_DIR
set -euo pipefail
bin=$1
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
  xorriso -indev "stdio:$image" -find /Large/video.bin -exec lsdl 2>/dev/null | grep -q " $size " ||
    fail "$name: xorriso shows another size"
  xorriso -abort_on FAILURE -indev "stdio:$image" -osirrox on -extract /Large "$work/out" >/dev/null 2>&1 ||
    fail "$name: xorriso cannot extract"
  cmp "$src/video.bin" "$work/out/video.bin" || fail "$name: xorriso reads other bytes"
  [ "$(readlink "$work/out/link")" = sub/small.txt ] || fail "$name: xorriso link"
  [ "$(stat -c %a "$work/out/sub/small.txt")" = 700 ] || fail "$name: xorriso mode"
  chmod -R u+w "$work/out" && rm -rf "$work/out"
  mkdir "$work/out"
  bsdtar -x -f "$image" -C "$work/out" Large/video.bin || fail "$name: bsdtar"
  cmp "$src/video.bin" "$work/out/Large/video.bin" || fail "$name: bsdtar reads other bytes"
  rm -rf "$work/out"
  [ "$(isoinfo -R -l -i "$image" | grep -c ' video.bin *$')" = 2 ] || fail "$name: isoinfo -R: not two extents"
}

planned=$("$cli" build-iso -o "$work/large.iso" "$src" 2>/dev/null | sed -n 's/.*: \([0-9]*\) blocks$/\1/p')
[ "$((planned * 2048))" = "$(stat -c %s "$work/large.iso")" ] || fail "planned $planned blocks"
check "$work/large.iso" "image"
rm "$work/large.iso"

"$vrec" load --drive 0 --medium dvd+r-dl >/dev/null
"$cli" burn "$src" >/dev/null 2>&1 || fail "burn"
"$vrec" dump --drive 0 -o "$work/disc.iso" >/dev/null
rm -rf "$work/vrec"
check "$work/disc.iso" "burnt DVD+R DL"
echo "the large file reads back whole"
