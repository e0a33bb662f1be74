#!/usr/bin/env bash
# Boot catalogs of images built by melvaro-cli, read by xorriso (-report_el_torito plain)
# and dumpet: both see the same entries (platform, emulation, load segment, system type,
# sectors, block) and the entries the options asked for. The boot images' bytes are on
# their blocks (a boot-info table patched in), and the same through the read-ahead cache
# as built directly and burnt (--verify); options that cannot make a sound catalog are
# refused.
# Usage: boot_catalogs.sh BIN_DIR
set -euo pipefail
bin=$1
work=$(mktemp -d /tmp/melvaro-boot-catalogs-XXXXXX)
trap 'rm -rf "$work"' EXIT
cli=$bin/melvaro-cli
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v dumpet >/dev/null || { echo "dumpet is missing"; exit 77; }

mkdir -p "$work/src/isolinux"
echo "readme" > "$work/src/readme.txt"
head -c 5000 /dev/urandom > "$work/src/isolinux/isolinux.bin"
head -c 1474560 /dev/urandom > "$work/floppy.img"
head -c 6000 /dev/urandom > "$work/noemu.bin"
python3 - "$work/disk.img" <<'EOF'
import sys
d = bytearray(65536)
d[446 + 4] = 0x0C
d[510:512] = b"\x55\xaa"
open(sys.argv[1], "wb").write(d)
EOF
mkfs.vfat -C "$work/efi.img" 1440 >/dev/null 2>&1 || fail "mkfs.vfat"

# One line per entry: platform emulation segment system-type sectors block.
hex='function num(x) { return x ~ /^0x/ ? hexval(substr(x, 3)) : x + 0 }
  function hexval(h,  i, v) { v = 0; for (i = 1; i <= length(h); i++)
    v = v * 16 + index("0123456789abcdef", tolower(substr(h, i, 1))) - 1; return v }'
xorriso_entries() {
  xorriso -indev "$1" -report_el_torito plain 2>/dev/null |
    awk "$hex"'
    /^El Torito boot img :/ { print ($7 == "UEFI" ? "efi" : "bios"), $9, num($10), num($11), $12, $13 }'
}
dumpet_entries() {
  dumpet -i "$1" | awk "$hex"'
    /^Validation Entry:/ { section = "validation" }
    /^Section Header Entry:/ { section = "header" }
    /PlatformId:/ { p = ($2 == "0xef") ? "efi" : "bios" }
    /^Boot Catalog (Default|Section) Entry:/ { section = "entry" }
    section == "entry" && /emulation type:/ {
      e = $0; sub(/.*emulation type: /, "", e)
      if (e == "no emulation") e = "none"; else if (e ~ /^1.2MB/) e = "fd1.2";
      else if (e ~ /^1.44MB/) e = "fd1.4"; else if (e ~ /^2.88MB/) e = "fd2.8";
      else if (e == "hard disk emulation") e = "hd" }
    section == "entry" && /Media load (segment|address):/ { s = num($4) }
    section == "entry" && /System type:/ { t = $3 }
    section == "entry" && /Load Sectors:/ { n = $3 }
    section == "entry" && /Load LBA:/ { print p, e, s, t, n, $3; section = "" }'
}

# check NAME EXPECTED CLI-OPTIONS...: EXPECTED holds the entries without their blocks.
check() {
  local name=$1 expected=$2
  shift 2
  echo "== $name"
  "$cli" build-iso -o "$work/image.iso" "$@" "$work/src" >/dev/null || fail "$name: build-iso"
  xorriso_entries "$work/image.iso" >"$work/xorriso.txt"
  dumpet_entries "$work/image.iso" >"$work/dumpet.txt"
  [ -s "$work/xorriso.txt" ] || fail "$name: xorriso sees no boot entry"
  diff "$work/xorriso.txt" "$work/dumpet.txt" || fail "$name: xorriso and dumpet differ"
  diff <(echo -e "$expected") <(cut -d' ' -f1-5 "$work/xorriso.txt") ||
    fail "$name: not the entries asked for"
  # Through the cache the bytes after the header (which carries the time) are the same
  "$cli" build-iso --cached -o "$work/cached.iso" "$@" "$work/src" >/dev/null ||
    fail "$name: build-iso --cached"
  local header
  header=$(($(awk '{ print $6 }' "$work/xorriso.txt" | sort -n | head -1) * 2048))
  # (The cached build pads a short image to 300 blocks.)
  local size
  size=$(stat -c %s "$work/image.iso")
  cmp -i "$header" -n $((size - header)) "$work/image.iso" "$work/cached.iso" ||
    fail "$name: the cached image differs"
}

# The block of the entry on line $1.
block_of() { sed -n "${1}p" "$work/xorriso.txt" | cut -d' ' -f6; }
# The bytes of a file of the image through the ISO tree.
tree_file() { xorriso -indev "$work/image.iso" -osirrox on -extract "$1" "$work/tree.bin" >/dev/null 2>&1; }

check "1.44 MB diskette" "bios fd1.4 0 0 1" --boot "$work/floppy.img"
dd if="$work/image.iso" bs=2048 skip="$(block_of 1)" count=720 status=none | cmp - "$work/floppy.img" ||
  fail "diskette: the image's bytes differ"

check "hard disk" "bios hd 0 12 1" --boot "$work/disk.img" --boot-mode hard-disk

check "no emulation, by size" "bios none 1984 0 4" --boot "$work/noemu.bin"
dd if="$work/image.iso" bs=2048 skip="$(block_of 1)" count=3 status=none | head -c 6000 |
  cmp - "$work/noemu.bin" || fail "no emulation: the image's bytes differ"

check "no emulation, a diskette's size" "bios none 1984 0 8" --boot "$work/floppy.img" \
  --boot-mode no-emulation --boot-load-size 8

check "EFI only" "efi none 0 0 2880" --efi-boot "$work/efi.img"
dd if="$work/image.iso" bs=2048 skip="$(block_of 1)" count=720 status=none | cmp - "$work/efi.img" ||
  fail "EFI only: the image's bytes differ"

check "BIOS and EFI, the BIOS image in the tree with a boot-info table" \
  "bios none 1984 0 4\nefi none 0 0 2880" \
  --boot "$work/src/isolinux/isolinux.bin" --boot-info-table --efi-boot "$work/efi.img"
bios=$(block_of 1)
[ "$(block_of 2)" = $((bios + 3)) ] || fail "the EFI image does not follow the BIOS image"
dd if="$work/image.iso" bs=2048 skip="$bios" count=3 status=none | head -c 5000 >"$work/boot.bin"
tree_file /src/isolinux/isolinux.bin || fail "xorriso cannot extract isolinux.bin"
cmp "$work/boot.bin" "$work/tree.bin" || fail "the tree's isolinux.bin is not the boot image"
python3 - "$work/boot.bin" "$work/src/isolinux/isolinux.bin" "$bios" <<'EOF' || fail "boot-info table"
import struct, sys
image, source, block = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read(), int(sys.argv[3])
pvd, lba, length, checksum = struct.unpack_from("<4I", image, 8)
rest = source[64:] + b"\0" * (-len(source) % 4)
want = sum(struct.unpack_from("<%dI" % (len(rest) // 4), rest)) & 0xFFFFFFFF
assert (pvd, lba, length, checksum) == (16, block, len(source), want), (pvd, lba, length, checksum)
assert image[24:64] == bytes(40) and image[:8] == source[:8] and image[64:] == source[64:]
EOF

echo "== usage errors"
for bad in "--boot-mode floppy --boot $work/noemu.bin" "--boot-mode cdrom --boot $work/noemu.bin" \
  "--boot-load-size 0 --boot $work/noemu.bin" "--boot-info-table --boot $work/floppy.img" \
  "--efi-boot $work/noemu.bin"; do
  set +e
  # shellcheck disable=SC2086
  out=$("$cli" build-iso -o "$work/bad.iso" $bad "$work/src" 2>&1)
  status=$?
  set -e
  [ "$status" = 2 ] || fail "'$bad' exited $status: $out"
  [ ! -e "$work/bad.iso" ] || fail "'$bad' left an image"
done

echo "== burn --verify"
# Boot images that end inside a block, one of them a file of the tree with its table.
export MELVARO_VREC=$work/vrec
"$bin/melvaro-vrec" init >/dev/null
sed -i 's/^throughput=.*/throughput=unlimited/' "$MELVARO_VREC/drives.ini"
"$bin/melvaro-vrec" load --drive 0 --medium cd-r >/dev/null
"$cli" burn --verify --boot "$work/src/isolinux/isolinux.bin" --boot-info-table \
  --efi-boot "$work/efi.img" "$work/src" >"$work/burn.txt" 2>&1 ||
  { cat "$work/burn.txt"; fail "burn --verify"; }
grep -q "^Verify OK" "$work/burn.txt" || fail "the burn was not verified"
echo "every catalog reads the same in both readers"
