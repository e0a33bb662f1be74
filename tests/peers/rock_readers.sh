#!/usr/bin/env bash
# Rock Ridge images and discs made by melvaro-cli, read by xorriso, bsdtar and isoinfo -R:
# names up to 255 bytes of UTF-8, modes 0644, 0755 and 0700, symbolic links (to a
# file, a folder, an absolute path and one of 913 bytes), folders
# twelve levels deep. 7z and isoinfo -J still read the Joliet tree. A second session
# over a Rock Ridge session keeps the earlier files' names, modes and links, and so
# does a session over a Rock Ridge disc xorriso wrote. The planned size is the written
# one with Rock Ridge on and off.
# Usage: rock_readers.sh BIN_DIR
set -euo pipefail
bin=$1
work=$(mktemp -d /tmp/melvaro-rock-XXXXXX)
trap 'rm -rf "$work"' EXIT
export MELVARO_VREC=$work/vrec
cli=$bin/melvaro-cli
vrec=$bin/melvaro-vrec
fail() { echo "FAIL: $*" >&2; exit 1; }

src=$work/src/Rock
mkdir -p "$src/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12"
echo deep > "$src/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12/deep.txt"
long255=$(printf 'é%.0s' $(seq 1 120))Z1234567890abcd  # 255 bytes
long200=$(printf 'n%.0s' $(seq 1 196)).txt
echo "two hundred fifty-five" > "$src/$long255"
echo "two hundred" > "$src/$long200"
echo 644 > "$src/f644" && chmod 0644 "$src/f644"
echo 755 > "$src/f755" && chmod 0755 "$src/f755"
echo 700 > "$src/f700" && chmod 0700 "$src/f700"
mkdir "$src/private" && chmod 0700 "$src/private"
echo inside > "$src/private/inside.txt"
ln -s f644 "$src/to-file"
ln -s d1/d2 "$src/to-folder"
ln -s /usr/../etc/./hostname "$src/absolute"
ln -s "$(printf 'segment-%04d/' $(seq 1 70))end" "$src/very-long-link"  # 913 bytes
head -c 300000 /dev/urandom > "$src/data.bin"

# name mode type link-target of every entry below $1, sorted.
listing() { (cd "$1" && find . -mindepth 1 -path ./rr_moved -prune -o -printf '%p %m %y %l\n' | LC_ALL=C sort); }
listing "$work/src" >"$work/want.txt"

check_rock() {
  local image=$1 name=$2 sbsector=${3:-0}
  echo "== $name"
  rm -rf "$work/out"
  xorriso -abort_on FAILURE -indev "stdio:$image" -load sbsector "$sbsector" -osirrox on \
    -extract / "$work/out" >"$work/xorriso.txt" 2>&1 || { cat "$work/xorriso.txt"; fail "$name: xorriso cannot extract"; }
  ! grep -E "FAILURE|SORRY|WARNING" "$work/xorriso.txt" || fail "$name: xorriso complains"
  listing "$work/out" | diff "$work/want.txt" - || fail "$name: xorriso shows other names, modes or links"
  diff -r --no-dereference -x rr_moved "$work/src" "$work/out" || fail "$name: xorriso reads other bytes"
  chmod -R u+w "$work/out"
  [ "$sbsector" = 0 ] || return 0
  rm -rf "$work/out" && mkdir "$work/out"
  bsdtar -x -f "$image" -C "$work/out" 2>"$work/bsdtar.txt" || { cat "$work/bsdtar.txt"; fail "$name: bsdtar"; }
  listing "$work/out" | diff "$work/want.txt" - || fail "$name: bsdtar shows other names, modes or links"
  diff -r --no-dereference "$work/src" "$work/out" || fail "$name: bsdtar reads other bytes"
  chmod -R u+w "$work/out"
  isoinfo -R -l -i "$image" >"$work/isoinfo.txt" 2>&1 || fail "$name: isoinfo -R"
  grep -q -- "-rwx------ .* f700 *$" "$work/isoinfo.txt" || fail "$name: isoinfo -R f700"
  grep -q -- "-rw-r--r-- .* f644 *$" "$work/isoinfo.txt" || fail "$name: isoinfo -R f644"
  grep -q -- "-rwxr-xr-x .* f755 *$" "$work/isoinfo.txt" || fail "$name: isoinfo -R f755"
  grep -q -- "drwx------ .* private *$" "$work/isoinfo.txt" || fail "$name: isoinfo -R private"
  grep -q -- "lrwxrwxrwx .* to-file -> f644$" "$work/isoinfo.txt" || fail "$name: isoinfo -R link"
  grep -q -- "absolute -> /usr/../etc/./hostname$" "$work/isoinfo.txt" || fail "$name: isoinfo -R absolute link"
  grep -qF -- " $long255" "$work/isoinfo.txt" || fail "$name: isoinfo -R 255-byte name"
  isoinfo -R -i "$image" -x "/Rock/data.bin" | cmp - "$src/data.bin" || fail "$name: isoinfo -R -x"
  # The Joliet tree as before: 7z and isoinfo -J.
  rm -rf "$work/out"
  7z x -y -o"$work/out" "$image" >"$work/7z.txt" 2>&1 || { cat "$work/7z.txt"; fail "$name: 7z"; }
  cmp "$work/out/Rock/data.bin" "$src/data.bin" || fail "$name: 7z data.bin"
  cmp "$work/out/Rock/f700" "$src/f700" || fail "$name: 7z f700"
  [ -d "$work/out/Rock/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12" ] || fail "$name: 7z depth"
  isoinfo -J -i "$image" -x "/Rock/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12/deep.txt;1" |
    cmp - "$src/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12/deep.txt" || fail "$name: isoinfo -J deep"
}

# The size melvaro-cli plans ("N blocks") is the size of the image it writes.
planned_is_written() {
  local image=$1; shift
  local planned
  planned=$("$cli" build-iso -o "$image" "$@" 2>/dev/null | sed -n 's/.*: \([0-9]*\) blocks$/\1/p')
  [ -n "$planned" ] || fail "no planned size ($*)"
  [ "$((planned * 2048))" = "$(stat -c %s "$image")" ] ||
    fail "planned $planned blocks, wrote $(stat -c %s "$image") bytes ($*)"
}
planned_is_written "$work/rock.iso" "$src"
# Without Rock Ridge a link to nothing cannot be taken.
! "$cli" build-iso -o "$work/plain.iso" --no-rock-ridge "$src" >/dev/null 2>&1 || fail "--no-rock-ridge takes a link to nothing"
mkdir "$work/plain" && cp -a "$src" "$work/plain/" && rm "$work/plain/Rock/very-long-link"
planned_is_written "$work/plain.iso" --no-rock-ridge "$work/plain/Rock"
isoinfo -d -i "$work/rock.iso" | grep -q "Rock Ridge signatures version 1 found" || fail "isoinfo finds no Rock Ridge"
check_rock "$work/rock.iso" "image"
# Without Rock Ridge, the links are followed.
isoinfo -J -i "$work/plain.iso" -x "/Rock/to-file;1" | cmp - "$src/f644" || fail "--no-rock-ridge: the link is not followed"
! isoinfo -d -i "$work/plain.iso" | grep -q "Rock Ridge signatures" || fail "--no-rock-ridge: Rock Ridge found"

# A burnt virtual DVD-R, and a second session over it.
"$vrec" load --drive 0 --medium dvd-r >/dev/null
"$cli" burn "$src" >/dev/null 2>&1 || fail "burn 1"
"$vrec" dump --drive 0 -o "$work/disc.iso" >/dev/null
check_rock "$work/disc.iso" "burnt DVD-R"
mkdir -p "$work/second" && echo second > "$work/second/new.txt" && chmod 0750 "$work/second/new.txt"
"$cli" burn --import last "$work/second" >"$work/log" 2>&1 || { cat "$work/log"; fail "burn 2"; }
"$vrec" dump --drive 0 -o "$work/disc.iso" >/dev/null
start2=$("$vrec" status --drive 0 | sed -n 's/^session 2: start \([0-9]*\),.*$/\1/p')
cp -a "$work/second" "$work/src/"
listing "$work/src" >"$work/want.txt"
check_rock "$work/disc.iso" "second session" "$start2"
rm -rf "$work/src/second"
listing "$work/src" >"$work/want.txt"

# A session over a Rock Ridge disc xorriso wrote.
xorriso -as mkisofs -quiet -R -J -o "$work/xorriso.iso" -graft-points "/Rock=$src" 2>/dev/null
"$vrec" load --drive 0 --medium dvd-r >/dev/null
"$bin/melvaro-cli" burn-iso "$work/xorriso.iso" >/dev/null 2>&1 || fail "burn-iso of the xorriso image"
"$cli" burn --import last "$work/second" >"$work/log" 2>&1 || { cat "$work/log"; fail "burn over xorriso's session"; }
"$vrec" dump --drive 0 -o "$work/disc.iso" >/dev/null
start2=$("$vrec" status --drive 0 | sed -n 's/^session 2: start \([0-9]*\),.*$/\1/p')
cp -a "$work/second" "$work/src/"
listing "$work/src" >"$work/want.txt"
check_rock "$work/disc.iso" "session over xorriso's" "$start2"
echo "every reader reads the Rock Ridge tree"
