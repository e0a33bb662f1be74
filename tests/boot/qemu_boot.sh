#!/usr/bin/env bash
# Discs made by melvaro-cli boot in QEMU: a diskette image in floppy emulation, and a
# disc with a no-emulation BIOS image (which checks its boot-info table) beside an EFI
# system partition image (whose BOOTX64.EFI prints a marker under OVMF), both from the
# image file and from a virtual disc burnt (and verified) and then dumped.
# Usage: qemu_boot.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1
here=$2
work=$(mktemp -d /tmp/melvaro-qemu-boot-XXXXXX)
trap 'rm -rf "$work"' EXIT
export MELVARO_VREC=$work/vrec
cli=$bin/melvaro-cli
vrec=$bin/melvaro-vrec
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

for tool in qemu-system-x86_64 gcc ld objcopy mkfs.vfat mmd mcopy; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done
ovmf=/usr/share/OVMF/OVMF_CODE.fd
[ -r "$ovmf" ] && [ -r /usr/share/OVMF/OVMF_VARS.fd ] || skip "OVMF is missing"
[ -r /usr/lib/crt0-efi-x86_64.o ] || skip "gnu-efi is missing"

# The boot images, from the sources beside this script.
gcc -m32 -c -o "$work/bios.o" "$here/boot_sector.S" &&
  ld -m elf_i386 -Ttext 0 --oformat binary -o "$work/bios.bin" "$work/bios.o" ||
  fail "cannot assemble the boot sector"
[ "$(stat -c %s "$work/bios.bin")" = 2048 ] || fail "the boot image is not four sectors"
gcc -m32 -c -DFLOPPY -o "$work/floppy.o" "$here/boot_sector.S" &&
  ld -m elf_i386 -Ttext 0 --oformat binary -o "$work/floppy.img" "$work/floppy.o" &&
  truncate -s 1474560 "$work/floppy.img" || fail "cannot assemble the diskette"
gcc -I/usr/include/efi -I/usr/include/efi/x86_64 -fpic -fshort-wchar -mno-red-zone \
  -fno-stack-protector -ffreestanding -DEFI_FUNCTION_WRAPPER -c "$here/efi_marker.c" \
  -o "$work/efi.o" &&
  ld -nostdlib -znocombreloc -T /usr/lib/elf_x86_64_efi.lds -shared -Bsymbolic -L/usr/lib \
    /usr/lib/crt0-efi-x86_64.o "$work/efi.o" -o "$work/efi.so" -lefi -lgnuefi &&
  objcopy -j .text -j .sdata -j .data -j .dynamic -j .dynsym -j .rel -j .rela -j '.rel.*' \
    -j '.rela.*' -j .reloc --target=efi-app-x86_64 "$work/efi.so" "$work/BOOTX64.EFI" ||
  fail "cannot build BOOTX64.EFI"
mkfs.vfat -C "$work/esp.img" 1440 >/dev/null &&
  mmd -i "$work/esp.img" ::/EFI ::/EFI/BOOT &&
  mcopy -i "$work/esp.img" "$work/BOOTX64.EFI" ::/EFI/BOOT/ || fail "cannot make the ESP image"
mkdir -p "$work/src"
echo "a file beside the boot images" > "$work/src/readme.txt"

# Software emulation: a /dev/kvm that opens is no promise that a guest runs (nested
# machines may hang it). MELVARO_QEMU_KVM=1 asks for KVM where it is known to work.
accel=(-accel tcg)
[ "${MELVARO_QEMU_KVM:-0}" = 1 ] && accel=(-accel kvm -accel tcg)

# boot NAME IMAGE bios|efi MARKER: QEMU exits through the debug port with 33 when the
# guest found everything right.
boot() {
  local name=$1 image=$2 firmware=$3 marker=$4 args=()
  echo "== $name"
  # The BIOS images write their marker to COM2, away from what the BIOS mirrors to COM1;
  # the EFI program writes to the firmware's console, which is COM1.
  local serial=(-serial "file:$work/serial.txt")
  [ "$firmware" = bios ] && serial=(-serial null -serial "file:$work/serial.txt")
  if [ "$firmware" = efi ]; then
    cp /usr/share/OVMF/OVMF_VARS.fd "$work/vars.fd"
    args=(-drive "if=pflash,format=raw,readonly=on,file=$ovmf"
      -drive "if=pflash,format=raw,file=$work/vars.fd")
  fi
  rm -f "$work/serial.txt"
  timeout 300 qemu-system-x86_64 "${accel[@]}" -m 256 -nographic -monitor none \
    "${serial[@]}" -net none -no-reboot \
    -device isa-debug-exit,iobase=0xf4,iosize=0x04 "${args[@]}" -cdrom "$image" -boot d \
    </dev/null >"$work/qemu.txt" 2>&1
  local status=$?
  grep -aq "$marker" "$work/serial.txt" 2>/dev/null && [ "$status" = 33 ] ||
    { cat "$work/qemu.txt"; tr -cd '[:print:]\n' <"$work/serial.txt" | tail -5
      fail "$name: no '$marker' (QEMU ended with $status)"; }
}

"$cli" build-iso -o "$work/floppy.iso" --boot "$work/floppy.img" "$work/src" >/dev/null ||
  fail "build-iso with a diskette"
boot "diskette image, floppy emulation" "$work/floppy.iso" bios "MELVARO FLOPPY BOOT OK"

"$cli" build-iso -o "$work/both.iso" --boot "$work/bios.bin" --boot-info-table \
  --efi-boot "$work/esp.img" "$work/src" >/dev/null || fail "build-iso with BIOS and EFI images"
boot "image file, BIOS" "$work/both.iso" bios "MELVARO BIOS BOOT OK"
boot "image file, EFI" "$work/both.iso" efi "MELVARO EFI BOOT OK"

"$vrec" init >/dev/null || fail "vrec init"
sed -i 's/^throughput=.*/throughput=unlimited/' "$MELVARO_VREC/drives.ini"
"$vrec" load --drive 0 --medium cd-r >/dev/null || fail "vrec load"
"$cli" burn --verify --boot "$work/bios.bin" --boot-info-table --efi-boot "$work/esp.img" \
  "$work/src" >"$work/burn.txt" 2>&1 || { cat "$work/burn.txt"; fail "burn --verify"; }
grep -q "^Verify OK" "$work/burn.txt" || fail "the burn was not verified"
"$vrec" dump --drive 0 -o "$work/disc.iso" >/dev/null || fail "vrec dump"
boot "burnt disc, BIOS" "$work/disc.iso" bios "MELVARO BIOS BOOT OK"
boot "burnt disc, EFI" "$work/disc.iso" efi "MELVARO EFI BOOT OK"
echo "every disc boots"
