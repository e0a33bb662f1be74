/* BOOTX64.EFI of the boot tests: prints a marker on the console, which OVMF copies to
 * the serial port, and ends QEMU through its debug-exit port (0xf4). */
#include <efi.h>
#include <efilib.h>
EFI_STATUS efi_main(EFI_HANDLE image, EFI_SYSTEM_TABLE *table) {
  InitializeLib(image, table);
  Print(L"MELVARO EFI BOOT OK\r\n");
  __asm__ volatile("outb %0, $0xf4" : : "a"((unsigned char)0x10));
  return EFI_SUCCESS;
}
